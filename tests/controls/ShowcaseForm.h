// A form laid out like the import window, plus two image controls, for the Wine tests and the
// screenshot program.
#pragma once

#include "controls/LinkList.h"
#include "controls/dmMedia.h"
#include "controls/window/uiApplication_win.h"
#include "controls/window/uiStdCtrls.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ctl::test {

// A 24-bit BMP of w x h in one colour, with a different top-left pixel to find the orientation
// and a bottom-left pixel of its own (the key colour of transparent drawing).
inline std::vector<char> SolidBmp(int w, int h, TColor colour, TColor corner, TColor bottomLeft = 0xFFFFFFFFu)
{
    // Each row of pixel bytes is padded to a multiple of four, after the 54-byte header. For w =
    // 30 that gives 90 bytes rounded up to 92. For w = 8 it gives 24, so the whole file is 54 +
    // 24*8 = 246 bytes.
    const int row = (w * 3 + 3) / 4 * 4, size = 54 + row * h;
    std::vector<char> b(size_t(size), 0);
    // Stores v little-endian, lowest byte first, which is the byte order of BMP header fields.
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i)
            b[size_t(at + i)] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // Writes the file size, pixel-data offset, info-header size (40), width and positive height. A
    // positive height means the rows are stored bottom-up. Then come one plane and 24 bits per
    // pixel, with no compression; every other header byte stays zero.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TColor c = (x == 0 && y == h - 1) ? corner : colour; // rows run bottom-up
            // The 0xFFFFFFFF default means no separate bottom-left pixel. Stored row y == 0 is the
            // image's bottom row.
            if (x == 0 && y == 0 && bottomLeft != 0xFFFFFFFFu)
                c = bottomLeft;
            // Each stored pixel is three bytes in blue, green, red order.
            char* p = &b[size_t(54 + y * row + x * 3)];
            p[0] = char(BlueOf(c));
            p[1] = char(GreenOf(c));
            p[2] = char(RedOf(c));
        }
    return b;
}

// Writes the bytes to a file of that name in the temporary folder, replacing any earlier file, and
// returns the full path.
inline std::string TempFile(const std::string& name, const std::vector<char>& bytes)
{
    char temp[MAX_PATH + 1] = "";
    ::GetTempPathA(sizeof temp, temp);
    const std::string path = std::string(temp) + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// Members are built in declaration order, so the form exists before every control that takes it as
// parent. fired collects, in order, the name of each link whose click handler has run.
struct ShowcaseForm {
    ui::Form form{"Atualização de  Preferências de CNAB - ZOV", 433, 362, 559, 167};
    ui::StatusBar status{&form};
    ui::Label label{&form, "Arquivo de Atualização", 8, 45};
    ui::Edit edit{&form, 8, 69, 497, 28};
    ui::SpeedButton button{&form, "...", 509, 68, 28, 29};
    TLinkList links{&form};
    std::vector<std::string> fired;

    ShowcaseForm()
    {
        ui::Application::Instance().SetMainForm(&form);
        form.SetColor(clBtnFace);
        status.SetAlign(ui::TAlign::Top);
        ui::FontSpec big;
        big.height = -16;
        label.SetFont(big);
        edit.SetFont(big);
        // The edit comes first and the link list second in tab order. The tests rely on this:
        // showing the form and tabbing out of the list both land in the edit.
        edit.SetTabOrder(0);
        big.bold = true;
        button.SetFont(big);
        links.SetBounds(0, 104, 551, 25);
        links.SetTabOrder(1);
        links.SetLinksSpacing(2);
        links.SetShowtCutColor(clRed);
        links.SetMargin(2);
        // The first link answers the Ctrl+Enter the tests send, and the second answers Esc (27).
        AddLink(" - Atualizar", 16397, "atualizar");
        AddLink(" - Sair", 27, "sair");
        links.SetAlign(ui::TAlign::Bottom);
        status.SetText("Operação concluída");
    }

    TLink& AddLink(const std::string& caption, ui::TShortCut shortCut, const std::string& name)
    {
        TLink& link = links.Links().Add();
        link.SetCaption(caption);
        link.SetSContext(name);
        link.SetShortCut(shortCut);
        // The handler keeps the name by value and the form by this, so the form must outlive any
        // click on its links.
        link.SetOnClick([this, name] { fired.push_back(name); });
        return link;
    }
};

} // namespace ctl::test
