#include "UnitMain.h"

#include <algorithm>

#include <QFontMetrics>

#include "platform/components/align.h"
#include "platform/components/fonts.h"
#include "platform/components/hints.h"
#include "platform/runtime/format.h"
#include "platform/shell/list_box_message.h"
#include "preview/open_preview.h"
#include "resources/app_icon.h"
#include "status_bar_sink.h"

namespace tavik {

TFormMain* FormMain = nullptr;

using components::Bind;
using components::SetBounds;

namespace {

const QStringList EolItems = {"(NONE)", "CR+LF", "CR", "LF"};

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

TFormMain::TFormMain() {
    SetCaption("Tavik 1.2");
    SetClientSize(410, 348);
    SetPosition(components::TPosition::poScreenCenter);
    SetShowHint(true);
    setFont(components::JapaneseFont(12));
    setWindowIcon(AppIcon());
    CreateComponents();
    ConnectEvents();
    DoCreate();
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
    RG_SRC = MakeGroup(Panel1, "RG_SRC", {170, 40, 93, 67}, "EUC", EolItems);
    RG_DST = MakeGroup(Panel1, "RG_DST", {298, 40, 93, 67}, "SJIS", EolItems);
    RG_DST->setEnabled(false);
    StaticText3 = MakeLabel(Panel1, "StaticText3", {272, 70, 21, 17}, "->");
    StaticText3->setFont(components::JapaneseFont(13, true));
}

void TFormMain::CreateButtons() {
    Btn_TARGET = MakeButton(Panel1, "Btn_TARGET", 16, "ADD", "Add to list");
    Btn_CLEAR = MakeButton(Panel1, "Btn_CLEAR", 91, "CLEAR", "Clear list");
    Btn_DROP = MakeButton(Panel1, "Btn_DROP", 166, "CUT", "Cut from list");
    Btn_CONV = MakeButton(Panel1, "Btn_CONV", 241, "CONVERT", "Start convert");
    Btn_CLOSE = MakeButton(Panel1, "Btn_CLOSE", 316, "CLOSE", "Goodbye");
}

void TFormMain::CreateList() {
    TargetBox = Make<TCheckListBox>(this, "TargetBox");
    SetBounds(TargetBox, 0, 141, 410, 185);
    TargetBox->SetItemHeight(12);
    StatusBar1 = Make<TStatusBar>(this, "StatusBar1");
    SetBounds(StatusBar1, 0, 326, 410, 22);
    StatusBar1->AddPanel(50);
    StatusBar1->AddPanel(70);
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
}

void TFormMain::FormCreate(TObject* /*Sender*/) {
    shell::DragAcceptFiles(this, true);
}

void TFormMain::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
    shell::DragAcceptFiles(this, false);
}

void TFormMain::Btn_CLOSEClick(TObject* /*Sender*/) {
    Close();
}

void TFormMain::Btn_CONVClick(TObject* /*Sender*/) {
    std::vector<TargetEntry> entries;
    entries.reserve(static_cast<size_t>(TargetBox->Count()));
    for (int i = 0; i < TargetBox->Count(); ++i) {
        entries.push_back({TargetBox->Item(i), TargetBox->Checked(i)});
    }
    StatusBarSink status(*StatusBar1);
    ConvertBatch(entries, RG_Convert->ItemIndex(), RG_SRC->ItemIndex(), RG_DST->ItemIndex(),
                 status);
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
    StatusBar1->SetPanelText(0, " Busy");
    repaint();
    TargetBox->hide();
    const auto drop = reinterpret_cast<shell::HDROP>(Message.WParam);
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
    const std::uint32_t count = shell::DragQueryFileA(drop, shell::DropQueryCount, nullptr, 0);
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
    TargetBox->Perform(shell::LB_SETHORIZONTALEXTENT, static_cast<std::uintptr_t>(pxWidest + 40),
                       0);
    const std::string count = rtl::Format(" %4d Files", {std::int64_t{TargetBox->Count()}});
    StatusBar1->SetPanelText(1, QString::fromStdString(count));
}

void TFormMain::TargetBoxMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                                   int X, int Y) {
    if (Button != TMouseButton::mbRight) {
        return;
    }
    const int index = TargetBox->ItemAtPos(QPoint(X, Y), true);
    if (index >= 0) {
        OpenPreview(TargetBox->Item(index));
    }
}

} // namespace tavik
