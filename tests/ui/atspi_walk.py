#!/usr/bin/env python3
"""A screen reader's walk over a running Tavik through AT-SPI: prints every object of the
application's window named WINDOW (role, name, states that a reader speaks, text) as an indented
tree, and checks what EXPECT says is there. Exit 0 when all is found, 1 when not, 77 when the
machine has no AT-SPI for Python.

usage: atspi_walk.py WINDOW EXPECT [SECONDS]
  EXPECT is "main:N:UNTICKED" (N entries, entry UNTICKED without a mark, status " Ready" and the
  count) or "preview:PAGES" (the page's header and rows, the scroll bar "page 1 of PAGES").
"""
import sys
import time

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
except (ImportError, ValueError) as error:
    print(f"SKIP: no AT-SPI for Python here ({error}); tools/install-deps installs it")
    sys.exit(77)

SPOKEN_STATES = [
    ("checked", Atspi.StateType.CHECKED),
    ("checkable", Atspi.StateType.CHECKABLE),
    ("selected", Atspi.StateType.SELECTED),
    ("focused", Atspi.StateType.FOCUSED),
    ("disabled", None),
]


def states_of(node):
    states = node.get_state_set()
    spoken = [name for name, state in SPOKEN_STATES if state is not None and states.contains(state)]
    if not states.contains(Atspi.StateType.ENABLED):
        spoken.append("disabled")
    return spoken


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return None
    return text.get_text(0, text.get_character_count())


def walk(node, depth, lines, found):
    role = node.get_role_name()
    name = node.get_name() or ""
    line = "  " * depth + f"[{role}] {name!r}"
    spoken = states_of(node)
    if spoken:
        line += " (" + ", ".join(spoken) + ")"
    text = text_of(node)
    if text is not None and text != name:
        line += f" text={text!r}"
    lines.append(line)
    found.append((role, name, spoken, text))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, depth + 1, lines, found)


def find_window(title, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = Atspi.get_desktop(0)
        for a in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(a)
            if app is None:
                continue
            for w in range(app.get_child_count()):
                window = app.get_child_at_index(w)
                if window is not None and window.get_name() == title:
                    return window
        time.sleep(0.2)
    return None


def check_main(found, count, unticked):
    items = [f for f in found if f[0] == "list item"]
    problems = []
    if len(items) != count:
        problems.append(f"{len(items)} list items, not {count}")
    # Qt 6.4's bridge hands on "checked" but not "checkable": an unticked entry shows no mark.
    for index, (_, name, spoken, _) in enumerate(items):
        if ("checked" in spoken) == (index == unticked):
            problems.append(f"entry {index} ({name}) has the wrong mark")
        if not name.endswith((".txt")):
            problems.append(f"entry {index} is named {name!r}, not with its path")
    texts = [f[1] for f in found if f[0] in ("label", "static")]
    for wanted in (" Ready", f"    {count} Files"):
        if wanted not in texts:
            problems.append(f"no status text {wanted!r} (texts: {texts})")
    if not any(f[0] == "status bar" for f in found):
        problems.append("no status bar")
    return problems


def check_preview(found, pages):
    problems = []
    documents = [f for f in found if f[0].startswith("document")]
    if not documents:
        problems.append("no page document")
    lines = [f[1] for f in found if f[0] in ("label", "static")]
    if not any(l.startswith("[00000000/") for l in lines):
        problems.append("no header line")
    if not any(l.startswith("[00000000] ") for l in lines):
        problems.append("no first row")
    bars = [f[1] for f in found if f[0] == "scroll bar"]
    if f"page 1 of {pages}" not in bars:
        problems.append(f"no scroll bar named 'page 1 of {pages}' (bars: {bars})")
    return problems


def main():
    title, expect = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 15
    window = find_window(title, seconds)
    if window is None:
        print(f"no window {title!r} on the accessibility bus")
        return 1
    lines, found = [], []
    walk(window, 0, lines, found)
    print("\n".join(lines))
    kind, *args = expect.split(":")
    if kind == "main":
        problems = check_main(found, int(args[0]), int(args[1]))
    else:
        problems = check_preview(found, int(args[0]))
    for problem in problems:
        print("MISSING: " + problem)
    return 1 if problems else 0


sys.exit(main())
