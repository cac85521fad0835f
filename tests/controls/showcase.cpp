// Shows the import-window layout and three image controls until closed, or for the number of
// seconds given as the first argument ("--drop" second opens a collapsed bar's drop-down); for
// looking at the controls on a screen.
#include "tests/controls/ShowcaseForm.h"

#include <cstdlib>

static void CALLBACK TimeUp(HWND, UINT, UINT_PTR, DWORD) { ui::Application::Instance().Terminate(); }

int main(int argc, char** argv)
{
    using namespace ctl;
    test::ShowcaseForm window;
    // On small screens bring the window into view.
    if (::GetSystemMetrics(SM_CXSCREEN) < window.form.Bounds().right)
        window.form.SetBounds(10, 200, window.form.Width(), window.form.Height());
    window.form.Show();

    ui::Form images("Imagens", 20, 20, 420, 150);
    TdmImage empty(&images), missing(&images), loaded(&images);
    empty.SetBounds(10, 10, 100, 90);
    missing.SetBounds(120, 10, 100, 90);
    missing.SetFileName("C:\\nao\\existe.bmp");
    loaded.SetBounds(230, 10, 10, 10);
    loaded.SetAutoSize(true);
    loaded.SetFileName(test::TempFile("showcase.bmp", test::SolidBmp(64, 48, RGBColor(40, 120, 220), clWhite)));
    images.Show();
    window.status.SetText("Aplicando Registro: 1");
    window.form.SetFocus();
    window.links.SetFocus();
    if (argc > 2 && std::string(argv[2]) == "--drop") { // open a collapsed bar's drop-down
        window.links.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
        window.links.Perform(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    }

    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    ::SetTimer(nullptr, 0, UINT(seconds * 1000), TimeUp);
    ui::Application::Instance().Run();
    return 0;
}
