#include "UnitMain.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

#include "convert_worker.h"
#include "platform/components/align.h"
#include "platform/components/application.h"
#include "platform/components/event_dispatch.h"
#include "platform/components/fonts.h"
#include "platform/components/hints.h"
#include "platform/components/list_box_message.h"
#include "platform/runtime/format.h"
#include "preview/open_preview.h"
#include "progress_text.h"
#include "resources/app_icon.h"
#include "run_report_box.h"
#include "status_bar_sink.h"

namespace tavik {

TFormMain* FormMain = nullptr;

using components::Bind;
using components::SetBounds;

namespace {

const QStringList kEolItems = {"(NONE)", "CR+LF", "CR", "LF"};

const char* const ConvertCaption = "CONVERT";
const char* const ConvertHint = "Start convert (Ctrl+Return)";
const char* const StopCaption = "STOP";
const char* const StopHint = "Stop convert (Esc)";

// Runs `action` when any of `keys` is pressed anywhere in `window`, or, with `context`
// Qt::WidgetShortcut, while `window` is a control that has the focus.
void OnKeys(QWidget* window, std::initializer_list<QKeyCombination> keys,
            const std::function<void()>& action, Qt::ShortcutContext context = Qt::WindowShortcut) {
    for (const QKeyCombination key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        shortcut->setContext(context);
        QObject::connect(shortcut, &QShortcut::activated, window, action);
    }
}

// The count panel's designed width; a count that needs more widens it, and panel 2 starts later.
constexpr int kPxCountPanel = 70;

// Each component carries its field's name as its object name.
template <class Component> Component* Make(QWidget* parent, const char* name) {
    auto* component = new Component(parent);
    component->setObjectName(name);
    return component;
}

TSpeedButton* MakeButton(QWidget* parent, const char* name, int pxLeft, const char* caption,
                         const char* hint) {
    auto* button = Make<TSpeedButton>(parent, name);
    SetBounds(button, pxLeft, 8, 75, 25);
    button->SetFlat(true);
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

TRadioGroup* MakeGroup(QWidget* parent, const char* name, QRect pxBounds, const char* caption,
                       const QStringList& items) {
    auto* group = Make<TRadioGroup>(parent, name);
    SetBounds(group, pxBounds.x(), pxBounds.y(), pxBounds.width(), pxBounds.height());
    group->SetCaption(caption);
    group->SetItems(items);
    group->SetItemIndex(0);
    return group;
}

TStaticText* MakeLabel(QWidget* parent, const char* name, QRect pxBounds, const QString& caption) {
    auto* label = Make<TStaticText>(parent, name);
    SetBounds(label, pxBounds.x(), pxBounds.y(), pxBounds.width(), pxBounds.height());
    label->SetCaption(caption);
    return label;
}

} // namespace

TFormMain::TFormMain() : caption_("Tavik 1.2") {
    SetCaption(caption_);
    SetClientSize(410, 348);
    SetPosition(components::TPosition::poScreenCenter);
    SetShowHint(true);
    setFont(components::JapaneseFont(12));
    setWindowIcon(AppIcon());
    CreateComponents();
    statusSink_ = std::make_unique<StatusBarSink>(*StatusBar1);
    converter_ = std::make_unique<ConvertWorker>(*statusSink_);
    ConnectEvents();
    CreateShortcuts();
    DoCreate();
}

// The worker goes first: it stops and waits for its batch while the status bar still stands.
TFormMain::~TFormMain() {
    converter_.reset();
}

// Components are created in their tab order: Panel1 with its labels and groups, then the list.
void TFormMain::CreateComponents() {
    HeaderControl1 = Make<THeaderControl>(this, "HeaderControl1");
    SetBounds(HeaderControl1, 0, 0, 410, 141);
    components::SetAlign(HeaderControl1, components::TAlign::alTop);
    Panel1 = Make<TPanel>(this, "Panel1");
    SetBounds(Panel1, 2, 2, 405, 135);
    CreatePanelControls();
    CreateButtons();
    CreateList();
}

// Panel1's labels and groups in their tab order; only the groups take the focus.
void TFormMain::CreatePanelControls() {
    StaticText1 = MakeLabel(Panel1, "StaticText1", {300, 114, 98, 16}, "(C) 2026 Tavik");
    StaticText1->SetHint("Converts EUC-JP and Shift_JIS text files in place");
    components::SetShowHint(StaticText1, true);
    RG_Convert = MakeGroup(Panel1, "RG_Convert", {16, 40, 109, 67}, "Convert Type",
                           {"EUC to SJIS", "SJIS to EUC"});
    StaticText2 =
        MakeLabel(Panel1, "StaticText2", {18, 110, 133, 16}, "Let's drop file into below!");
    RG_SRC = MakeGroup(Panel1, "RG_SRC", {170, 40, 93, 67}, "EUC", kEolItems);
    RG_DST = MakeGroup(Panel1, "RG_DST", {298, 40, 93, 67}, "SJIS", kEolItems);
    RG_DST->setEnabled(false);
    StaticText3 = MakeLabel(Panel1, "StaticText3", {272, 70, 21, 17}, "->");
    StaticText3->setFont(components::JapaneseFont(13, true));
}

void TFormMain::CreateButtons() {
    Btn_TARGET = MakeButton(Panel1, "Btn_TARGET", 16, "ADD", "Add to list (Ctrl+O)");
    Btn_CLEAR = MakeButton(Panel1, "Btn_CLEAR", 91, "CLEAR", "Clear list (Ctrl+Shift+Delete)");
    Btn_DROP = MakeButton(Panel1, "Btn_DROP", 166, "CUT", "Cut from list (Ctrl+Delete)");
    Btn_CONV = MakeButton(Panel1, "Btn_CONV", 241, ConvertCaption, ConvertHint);
    Btn_CLOSE = MakeButton(Panel1, "Btn_CLOSE", 316, "CLOSE", "Goodbye (Ctrl+Q)");
}

void TFormMain::CreateList() {
    TargetBox = Make<TCheckListBox>(this, "TargetBox");
    SetBounds(TargetBox, 0, 141, 410, 185);
    TargetBox->SetItemHeight(12);
    StatusBar1 = Make<TStatusBar>(this, "StatusBar1");
    SetBounds(StatusBar1, 0, 326, 410, 22);
    StatusBar1->AddPanel(50);
    StatusBar1->AddPanel(kPxCountPanel);
    StatusBar1->AddPanel(50);
    StatusBar1->SetPanelText(0, " Ready");
    components::SetAlign(StatusBar1, components::TAlign::alBottom);
    components::SetAlign(TargetBox, components::TAlign::alClient);
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->Options = components::ofAllowMultiSelect | components::ofHideReadOnly |
                           components::ofPathMustExist | components::ofFileMustExist;
}

void TFormMain::ConnectEvents() {
    Btn_TARGET->OnClick = Bind(this, &TFormMain::Btn_TARGETClick);
    Btn_CLEAR->OnClick = Bind(this, &TFormMain::Btn_CLEARClick);
    Btn_DROP->OnClick = Bind(this, &TFormMain::Btn_DROPClick);
    Btn_CONV->OnClick = Bind(this, &TFormMain::Btn_CONVClick);
    Btn_CLOSE->OnClick = Bind(this, &TFormMain::Btn_CLOSEClick);
    RG_Convert->OnClick = Bind(this, &TFormMain::RG_ConvertClick);
    RG_SRC->OnClick = Bind(this, &TFormMain::RG_SRCClick);
    TargetBox->OnMouseDown = Bind(this, &TFormMain::TargetBoxMouseDown);
    connect(converter_.get(), &ConvertWorker::Progressed, this,
            [this](const BatchProgress& progress) { ShowProgress(progress); });
    connect(converter_.get(), &ConvertWorker::Finished, this,
            [this](const std::exception_ptr& error) { EndConvert(error); });
}

// A key does what a click on its button does; a disabled button ignores it. Ctrl+Return starts
// CONVERT only while no batch runs, Esc stops one only while it runs.
void TFormMain::CreateShortcuts() {
    OnKeys(this, {Qt::CTRL | Qt::Key_O}, [this] { Btn_TARGET->click(); });
    OnKeys(this, {Qt::CTRL | Qt::SHIFT | Qt::Key_Delete}, [this] { Btn_CLEAR->click(); });
    OnKeys(this, {Qt::CTRL | Qt::Key_Delete}, [this] { Btn_DROP->click(); });
    OnKeys(this, {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}, [this] {
        if (!converter_->Running()) {
            Btn_CONV->click();
        }
    });
    OnKeys(this, {QKeyCombination(Qt::Key_Escape)}, [this] {
        if (converter_->Running()) {
            Btn_CONV->click();
        }
    });
    OnKeys(this, {Qt::CTRL | Qt::Key_Q}, [this] { Btn_CLOSE->click(); });
    OnKeys(this, {QKeyCombination(Qt::Key_F3)}, [this] { OpenSelectedPreview(); });
    OnKeys(
        TargetBox,
        {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)},
        [this] { OpenSelectedPreview(); }, Qt::WidgetShortcut);
}

void TFormMain::FormCreate(TObject* /*Sender*/) {
    shell::DragAcceptFiles(this, true);
}

void TFormMain::FormClose(TObject* /*Sender*/, TCloseAction& Action) {
    if (converter_->Running() && !StopToClose()) {
        Action = TCloseAction::caNone;
        return;
    }
    shell::DragAcceptFiles(this, false);
}

// Asks whether to stop the running batch; on yes, stops it and waits until it has ended, so the
// program never ends in the middle of a file. A close asked for meanwhile is refused.
bool TFormMain::StopToClose() {
    if (askingToStop_) {
        return false;
    }
    askingToStop_ = true;
    QMessageBox box(QMessageBox::Question, components::Application().Title(),
                    "A conversion is running. Stop it and close the window?",
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(kStopQuestionName);
    box.setDefaultButton(QMessageBox::No);
    const bool stop = box.exec() == QMessageBox::Yes;
    askingToStop_ = false;
    if (stop) {
        converter_->Stop();
        converter_->Wait();
    }
    return stop;
}

void TFormMain::Btn_CLOSEClick(TObject* /*Sender*/) {
    Close();
}

// CONVERT, or STOP while a batch runs.
void TFormMain::Btn_CONVClick(TObject* /*Sender*/) {
    if (converter_->Running()) {
        converter_->Stop();
    } else {
        StartConvert();
    }
}

// The batch works on a copy of the list and the options as they are at the click.
void TFormMain::StartConvert() {
    std::vector<TargetEntry> entries;
    std::vector<int> listIndexes;
    entries.reserve(static_cast<size_t>(TargetBox->Count()));
    for (int i = 0; i < TargetBox->Count(); ++i) {
        entries.push_back({TargetBox->Item(i), TargetBox->Checked(i)});
        listIndexes.push_back(i);
    }
    RunBatch(std::move(entries), std::move(listIndexes), false);
}

// `listIndexes[i]` is where entries[i] stands in the list.
void TFormMain::RunBatch(std::vector<TargetEntry> entries, std::vector<int> listIndexes,
                         bool force) {
    std::uint64_t ticked = 0;
    for (const TargetEntry& entry : entries) {
        ticked += entry.Checked ? 1 : 0;
    }
    runEntries_ = entries;
    runListIndexes_ = std::move(listIndexes);
    runType_ = RG_Convert->ItemIndex();
    HoldControls(true);
    ShowProgress({0, ticked, 0, 0});
    converter_->Start(std::move(entries), runType_, RG_SRC->ItemIndex(), RG_DST->ItemIndex(),
                      force);
}

// While a batch runs, nothing that would change the list or the options answers; CONVERT
// reads STOP. At the end every control is as it was, the focus too.
void TFormMain::HoldControls(bool running) {
    if (running) {
        focusBeforeRun_ =
            isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{Btn_TARGET, Btn_CLEAR, Btn_DROP, RG_Convert, RG_SRC}) {
        control->setEnabled(!running);
    }
    RG_DST->setEnabled(!running && RG_SRC->ItemIndex() > 0);
    TargetBox->SetMarksEnabled(!running);
    shell::DragAcceptFiles(this, !running);
    Btn_CONV->SetCaption(running ? StopCaption : ConvertCaption);
    Btn_CONV->SetHint(running ? StopHint : ConvertHint);
    if (!running) {
        StatusBar1->HideProgress();
        SetCaption(caption_);
        if (focusBeforeRun_ != nullptr && focusBeforeRun_->isEnabled()) {
            focusBeforeRun_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TFormMain::ShowProgress(const BatchProgress& progress) {
    const int permille = ProgressPermille(progress);
    StatusBar1->ShowProgress(permille, ProgressBarText(progress));
    SetCaption(CaptionWithPercent(caption_, permille));
}

// An error the batch raised reaches the exception box through the one dispatch, once the
// window is usable again; the status bar keeps " Busy" and the file's name.
void TFormMain::EndConvert(const std::exception_ptr& error) {
    HoldControls(false);
    if (error) {
        components::RunEventHandler([&] { std::rethrow_exception(error); });
    }
    ReportRun(error != nullptr);
}

// The box at the end of a run that had something to tell (ui/run_report_box.h), once the
// status bar says " Ready" (or, after a failure, once its box is closed); what the user chose.
void TFormMain::ReportRun(bool failed) {
    const RunSummary run = SummaryOfRun(runType_, runEntries_, converter_->Reports(), failed);
    if (!HasNotes(run)) {
        return;
    }
    const RunReportChoice choice = ShowRunReport(this, run);
    std::vector<TargetEntry> again;
    std::vector<int> listIndexes;
    for (const FileReport& r : run.Reports) {
        if (r.Outcome == FileOutcome::LeftUnchanged && r.Index < runListIndexes_.size()) {
            again.push_back({r.Path, true});
            listIndexes.push_back(runListIndexes_[r.Index]);
        }
    }
    if (choice == RunReportChoice::Untick) {
        for (const int i : listIndexes) {
            TargetBox->SetChecked(i, false);
        }
    } else if (choice == RunReportChoice::ConvertAnyway && !again.empty()) {
        RunBatch(std::move(again), std::move(listIndexes), true);
    }
}

void TFormMain::RG_ConvertClick(TObject* /*Sender*/) {
    const bool eucToSjis = RG_Convert->ItemIndex() == 0;
    RG_SRC->SetCaption(eucToSjis ? "EUC" : "SJIS");
    RG_DST->SetCaption(eucToSjis ? "SJIS" : "EUC");
}

void TFormMain::RG_SRCClick(TObject* /*Sender*/) {
    RG_DST->setEnabled(RG_SRC->ItemIndex() > 0);
}

void TFormMain::Btn_TARGETClick(TObject* /*Sender*/) {
    if (!OpenDialog1->Execute()) {
        return;
    }
    StatusBar1->SetPanelText(0, " Busy");
    repaint();
    TargetBox->hide();
    for (const std::string& path : OpenDialog1->Files()) {
        TargetBox->SetChecked(TargetBox->Add(path), true);
    }
    UpdateListInfo();
    ShowListReady();
}

void TFormMain::Btn_DROPClick(TObject* /*Sender*/) {
    for (int i = TargetBox->Count() - 1; i >= 0; --i) {
        if (!TargetBox->Checked(i)) {
            TargetBox->Delete(i);
        }
    }
    UpdateListInfo();
}

void TFormMain::Btn_CLEARClick(TObject* /*Sender*/) {
    TargetBox->Clear();
    UpdateListInfo();
}

void TFormMain::WndProc(TMessage& Message) {
    if (Message.Msg == shell::WM_DROPFILES) {
        WMDropFiles(Message);
    } else {
        TForm::WndProc(Message);
    }
}

// When adding the names fails part-way, the drop still ends as usual: the handle is released,
// and the list shows again with " Ready"; the error then goes on to the exception box.
void TFormMain::WMDropFiles(TMessage& Message) {
    const auto drop = reinterpret_cast<shell::HDROP>(Message.WParam);
    if (converter_->Running()) {
        Message.Result = 0;
        shell::DragFinish(drop);
        return;
    }
    StatusBar1->SetPanelText(0, " Busy");
    repaint();
    TargetBox->hide();
    try {
        AddDroppedNames(drop);
    } catch (...) {
        EndDrop(Message, drop);
        ShowListReady();
        throw;
    }
    EndDrop(Message, drop);
    ShowListReady();
}

// Each name is taken whole: its buffer is sized by the length the shell reports for it.
void TFormMain::AddDroppedNames(shell::HDROP drop) {
    const std::uint32_t count = shell::DragQueryFileA(drop, shell::kDropQueryCount, nullptr, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name(shell::DragQueryFileA(drop, i, nullptr, 0), '\0');
        shell::DragQueryFileA(drop, i, name.data(), static_cast<std::uint32_t>(name.size() + 1));
        TargetBox->SetChecked(TargetBox->Add(name), true);
    }
}

void TFormMain::EndDrop(TMessage& Message, shell::HDROP drop) {
    Message.Result = 0;
    shell::DragFinish(drop);
    UpdateListInfo();
}

void TFormMain::ShowListReady() {
    TargetBox->show();
    StatusBar1->SetPanelText(0, " Ready");
}

void TFormMain::UpdateListInfo() {
    const QFontMetrics metrics(TargetBox->font());
    int pxWidest = 0;
    for (int i = 0; i < TargetBox->Count(); ++i) {
        pxWidest = std::max(pxWidest, metrics.horizontalAdvance(TargetBox->ItemText(i)));
    }
    TargetBox->Perform(components::LB_SETHORIZONTALEXTENT,
                       static_cast<std::uintptr_t>(pxWidest + 40), 0);
    const QString count =
        QString::fromStdString(rtl::Format(" %4d Files", {std::int64_t{TargetBox->Count()}}));
    StatusBar1->SetPanelWidth(1, std::max(kPxCountPanel, StatusBar1->PanelWidthFor(count)));
    StatusBar1->SetPanelText(1, count);
}

// The keys' way to what a right-click on the selected entry does.
void TFormMain::OpenSelectedPreview() {
    const int index = TargetBox->ItemIndex();
    if (index < 0 || converter_->Running()) {
        return;
    }
    components::RunEventHandler([&] { OpenPreview(TargetBox->Item(index)); });
}

void TFormMain::TargetBoxMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                                   int X, int Y) {
    if (Button != TMouseButton::mbRight || converter_->Running()) {
        return;
    }
    const int index = TargetBox->ItemAtPos(QPoint(X, Y), true);
    if (index >= 0) {
        OpenPreview(TargetBox->Item(index));
    }
}

} // namespace tavik
