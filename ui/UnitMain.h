#pragma once
// The main window: the target list, the option groups, the commands and the status bar.

#include <exception>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "convert/convert.h"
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

class ConvertWorker;
class StatusBarSink;
struct BatchProgress;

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

// CONVERT runs the batch on a worker thread (ui/convert_worker.h); meanwhile the window stays
// live: CONVERT reads STOP, the status bar shows a progress bar beside the file's name, and the
// caption the percentage. ADD, CLEAR, CUT, the option groups, drops, the check marks and the
// preview wait until the batch has ended; everything is then as before. Closing the window while
// it runs asks whether to stop, and closes only once the batch has stopped.
//
// F3, and Return while the list has the focus, open the preview of the selected entry, as a
// right-click on it does.
class TFormMain : public TForm {
    Q_OBJECT
public:
    TFormMain();
    ~TFormMain() override;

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

    // The worker that runs CONVERT.
    ConvertWorker& Converter() { return *converter_; }
    // The object name of the question asked when the window is closed during a conversion.
    static constexpr const char* kStopQuestionName = "TavikStopQuestion";

protected:
    void WndProc(TMessage& Message) override;

private:
    void CreateComponents();
    void CreateButtons();
    void CreatePanelControls();
    void CreateList();
    void ConnectEvents();
    void CreateShortcuts();
    void StartConvert();
    void RunBatch(std::vector<TargetEntry> entries, std::vector<int> listIndexes, bool force);
    void ReportRun(bool failed);
    void HoldControls(bool running);
    void ShowProgress(const BatchProgress& progress);
    void EndConvert(const std::exception_ptr& error);
    bool StopToClose();
    void AddDroppedNames(shell::HDROP drop);
    void EndDrop(TMessage& Message, shell::HDROP drop);
    void ShowListReady();
    void UpdateListInfo();
    void OpenSelectedPreview();

    QString caption_;
    bool askingToStop_ = false;
    QPointer<QWidget> focusBeforeRun_;
    std::unique_ptr<StatusBarSink> statusSink_;
    std::unique_ptr<ConvertWorker> converter_;
    std::vector<TargetEntry> runEntries_; // the last run's entries, and where each is listed
    std::vector<int> runListIndexes_;
    ConvertType runType_ = 0;
};

extern TFormMain* FormMain;

} // namespace tavik
