#pragma once
// The main window: the target list, the option groups, the commands and the status bar.

#include <QObject>

#include "platform/components/check_list_box.h"
#include "platform/components/form.h"
#include "platform/components/header_control.h"
#include "platform/components/open_dialog.h"
#include "platform/components/panel.h"
#include "platform/components/radio_group.h"
#include "platform/components/speed_button.h"
#include "platform/components/static_text.h"
#include "platform/components/status_bar.h"
#include "platform/shell/drag_drop.h"

namespace tavik {

using components::TCheckListBox;
using components::TCloseAction;
using components::TForm;
using components::THeaderControl;
using components::TMessage;
using components::TMouseButton;
using components::TObject;
using components::TOpenDialog;
using components::TPanel;
using components::TRadioGroup;
using components::TShiftState;
using components::TSpeedButton;
using components::TStaticText;
using components::TStatusBar;

class TFormMain : public TForm {
    Q_OBJECT
public:
    TFormMain();

    THeaderControl* HeaderControl1;
    TPanel* Panel1;
    TSpeedButton* Btn_TARGET;
    TSpeedButton* Btn_CLEAR;
    TSpeedButton* Btn_DROP;
    TSpeedButton* Btn_CONV;
    TSpeedButton* Btn_CLOSE;
    TRadioGroup* RG_Convert;
    TRadioGroup* RG_SRC;
    TStaticText* StaticText3;
    TRadioGroup* RG_DST;
    TStaticText* StaticText2;
    TStaticText* StaticText1;
    TCheckListBox* TargetBox;
    TStatusBar* StatusBar1;
    TOpenDialog* OpenDialog1;

    void FormCreate(TObject* Sender) override;
    void FormClose(TObject* Sender, TCloseAction& Action) override;
    void Btn_TARGETClick(TObject* Sender);
    void Btn_CLEARClick(TObject* Sender);
    void Btn_DROPClick(TObject* Sender);
    void Btn_CONVClick(TObject* Sender);
    void Btn_CLOSEClick(TObject* Sender);
    void RG_ConvertClick(TObject* Sender);
    void RG_SRCClick(TObject* Sender);
    void TargetBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void WMDropFiles(TMessage& Message);

protected:
    void WndProc(TMessage& Message) override;

private:
    void CreateComponents();
    void CreateButtons();
    void CreatePanelControls();
    void CreateList();
    void ConnectEvents();
    void AddDroppedNames(shell::HDROP drop);
    void EndDrop(TMessage& Message, shell::HDROP drop);
    void ShowListReady();
    void UpdateListInfo();
};

extern TFormMain* FormMain;

} // namespace tavik
