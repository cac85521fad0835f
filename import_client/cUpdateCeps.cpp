#include "import_client/cUpdateCeps.h"

#include "controls/window/uiApplication_win.h"
#include "holm/server/common/runtime/orvSysUtils.h"

TtUpdateCeps::TtUpdateCeps(orv::ICommandRunner& runner)
    : ui::Form(orv::texts::ImportFormCaption, 433, 362, 559, 167),
      import_(*this, *this, runner, files_, orv::MakeRecordsetRows, orv::ProgramLayoutFileName())
{
    SetColor(ctl::clBtnFace);
    StatusBar1.SetAlign(ui::TAlign::Top);

    ui::FontSpec big;
    big.height = -16;
    Label1.SetFont(big);
    EDT_Filename.SetFont(big);
    EDT_Filename.SetTabOrder(0);
    big.bold = true;
    SpeedButton1.SetFont(big);
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };

    LinkList1.SetBounds(0, 104, 551, 25);
    LinkList1.SetTabOrder(1);
    LinkList1.SetLinksSpacing(2);
    LinkList1.SetShortCutPos(ctl::TShortCutPos::scpLeft);
    LinkList1.SetShowtCutColor(ctl::clRed);
    LinkList1.SetList(false);
    LinkList1.SetAutoSize(false);
    LinkList1.SetMargin(2);
    const struct {
        const char* caption;
        ui::TShortCut shortCut;
        void (TtUpdateCeps::*onClick)();
    } links[] = {
        {orv::texts::ImportLink, 16397, &TtUpdateCeps::LinkList1Links0Click}, // Ctrl+Enter
        {orv::texts::ExitLink, 27, &TtUpdateCeps::LinkList1Links1Click},      // Esc
    };
    for (const auto& l : links) {
        ctl::TLink& link = LinkList1.Links().Add();
        link.SetCaption(l.caption);
        link.SetShortCut(l.shortCut);
        link.SetOnClick([this, onClick = l.onClick] { (this->*onClick)(); });
    }
    LinkList1.SetAlign(ui::TAlign::Bottom);
}

void TtUpdateCeps::SpeedButton1Click()
{
    if (auto name = OD.Execute(this))
        EDT_Filename.SetText(orv::Trim(*name));
}

void TtUpdateCeps::LinkList1Links0Click()
{
    // Ctrl+Enter runs this from the message loop's key pre-translation, where no window
    // procedure catches: hand failures to the application's handler here, on every road.
    try {
        import_.Run(EDT_Filename.Text());
    } catch (const std::exception& e) {
        ShowPendingStatus(); // the bar keeps the text of the row that failed
        ui::Application::Instance().HandleException(e);
    }
}

void TtUpdateCeps::LinkList1Links1Click() { ui::Application::Instance().Terminate(); }

void TtUpdateCeps::SetStatus(const std::string& text)
{
    // Every text but a row read goes to the bar at once, also while the commands go out and no
    // loop runs.
    pendingRow_.reset();
    StatusBar1.SetText(text);
}

void TtUpdateCeps::ReadingRow(int32_t row)
{
    // Waits for the next pause of the reading (the message loop runs every few rows and shows
    // it): even making the text of every row would cost more than reading the row.
    pendingRow_ = row;
}

void TtUpdateCeps::ShowPendingStatus()
{
    if (pendingRow_) {
        StatusBar1.SetText(orv::ReadingRowText(*pendingRow_));
        pendingRow_.reset();
    }
}

void TtUpdateCeps::ProcessMessages()
{
    ShowPendingStatus();
    // Closing the window or " - Sair" while the file is read only ends the loop: the import
    // stops here, frees its objects and sends nothing; the form outlives it.
    ui::Application& app = ui::Application::Instance();
    app.ProcessMessages();
    if (app.Terminated())
        import_.RequestStop();
}
