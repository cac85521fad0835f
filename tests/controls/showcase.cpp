// Shows the import-window layout and three image controls until closed, or for the number of
// seconds given as the first argument; for looking at the controls on a screen.
#include "tests/controls/ShowcaseForm.h"

#include <cstdlib>

static void CALLBACK TimeUp(HWND, UINT, UINT_PTR, DWORD) { ui::Application::Instance().Terminate(); }

int main(int argc, char** argv)
{
    using namespace ctl;
    test::ShowcaseForm window;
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
    window.form.SetFocus();
    window.links.SetFocus();

    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    ::SetTimer(nullptr, 0, UINT(seconds * 1000), TimeUp);
    ui::Application::Instance().Run();
    return 0;
}
