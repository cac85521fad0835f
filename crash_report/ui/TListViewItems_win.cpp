/*
 * Draws and drives the owner-drawn tree list on a real Win32 list view, with TreeListModel keeping
 * the records and deciding which rows change. The constructor makes the brushes, loads the six
 * bitmaps, puts the first four in a 16 x 16 image list and keeps a client DC for measuring.
 * PrepareDrawing runs on the first AddRow or DrawRow and again after Clear: it reads column
 * alignments, measures the indent string and makes a bold font. Each view row's lParam holds its
 * record index, which DrawRow reads back as itemData and DeleteRecord rewrites after indices
 * shift. DrawRow also stores the draw-item offset that RowOrigin and ClickRow use, so clicks are
 * judged against what was drawn.
 */
#include "crash_report/ui/TListViewItems.h"

#include "crash_report/ui/DrawTransparentBitmap.h"

#include <windows.h>
#include <commctrl.h>

namespace scryer {

namespace {

// Only the first four bitmaps (DLL to PAS) go into the image list, and DrawRow draws a child image
// only for values 0 to 3.
constexpr int ImageCount = 4;
// The indent string grows one blank at a time until it is at least this many pixels wide.
constexpr int IndentMinPixels = 14;
const char* const BitmapNames[6] = {"SL_DLL", "SL_BPL", "SL_VCL", "SL_PAS", "SL_PLUS", "SL_MINUS"};
// Indices into BitmapNames and Bitmaps for the header signs.
constexpr int PlusBitmap = 4, MinusBitmap = 5;

struct GdiDeleter {
    void operator()(void* object) const { DeleteObject(HGDIOBJ(object)); }
};
// A unique_ptr over a GDI handle that calls DeleteObject on reset or destruction, so brushes,
// bitmaps and the bold font go with Gdi.
template <typename Handle> using GdiHandle = std::unique_ptr<std::remove_pointer_t<Handle>, GdiDeleter>;

// StyleCurrent, StyleOther and any unknown style fall to grey.
COLORREF HeaderColour(int style)
{
    switch (style) {
    case StyleNormal: return RGB(0, 0, 128);
    case StyleMarked: return RGB(128, 0, 0);
    default: return RGB(96, 96, 96);
    }
}

// Maps a column's LVCFMT justification to the DrawText flag used for its cells; unknown formats
// draw left-aligned.
UINT ColumnAlignment(int format)
{
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
    }
}

} // namespace

struct TListViewItems::Gdi {
    HDC Dc = nullptr; // for measuring only; rows are drawn into the draw-item context
    GdiHandle<HBRUSH> Selected, Unselected, FrameFocused, FrameOther, Band, Line;
    GdiHandle<HBITMAP> Bitmaps[6];
    HIMAGELIST Images = nullptr;
    bool Prepared = false;
    std::vector<UINT> Alignments;
    std::string IndentString;
    int IndentStep = 0;
    GdiHandle<HFONT> Bold;
    // The draw-item rectangle less the row's bounds (list views differ), so clicks are judged
    // against what was drawn.
    POINT DrawOffset{0, 0};

    // An image list is not a GDI object, so it is destroyed here rather than through GdiHandle.
    ~Gdi()
    {
        if (Images)
            ImageList_Destroy(Images);
    }
};

TListViewItems::TListViewItems(HWND listView, HINSTANCE resources) : list_(listView), gdi_(std::make_unique<Gdi>())
{
    Gdi& g = *gdi_;
    g.Selected.reset(CreateSolidBrush(RGB(204, 218, 241)));
    g.Unselected.reset(CreateSolidBrush(RGB(255, 255, 255)));
    g.FrameFocused.reset(CreateSolidBrush(RGB(49, 106, 197)));
    g.FrameOther.reset(CreateSolidBrush(RGB(152, 181, 226)));
    g.Band.reset(CreateSolidBrush(RGB(123, 164, 224)));
    g.Line.reset(CreateSolidBrush(RGB(206, 203, 194)));
    // A bitmap missing from `resources` leaves its handle null; DrawRow still passes it to
    // DrawTransparentBitmap.
    for (int i = 0; i < 6; ++i)
        g.Bitmaps[i].reset(LoadBitmapA(resources, BitmapNames[i]));
    g.Images = ImageList_Create(16, 16, ILC_COLORDDB, ImageCount, ImageCount);
    if (g.Images) {
        // Only loaded bitmaps are added to the image list.
        for (int i = 0; i < ImageCount; ++i)
            if (g.Bitmaps[i])
                ImageList_Add(g.Images, g.Bitmaps[i].get(), nullptr);
        SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(g.Images));
    }
    // The DC is held for the object's lifetime for text measuring and released in the destructor.
    g.Dc = GetDC(list_);
}

TListViewItems::~TListViewItems()
{
    if (gdi_->Dc)
        ReleaseDC(list_, gdi_->Dc);
}

int TListViewItems::IndentStep() const { return gdi_->IndentStep; }

// Column layout, indent string and bold font, from the list view as it is at the first row.
void TListViewItems::PrepareDrawing()
{
    Gdi& g = *gdi_;
    // Runs once; Clear resets Prepared so the next row reads the list view again.
    if (g.Prepared)
        return;
    g.Prepared = true;
    g.Alignments.clear();
    g.IndentString.clear();
    LVCOLUMNA column{};
    column.mask = LVCF_FMT;
    // LVM_GETCOLUMNA fails past the last column, so this gives one alignment per column; with
    // three columns Alignments has three entries.
    for (int i = 0; SendMessageA(list_, LVM_GETCOLUMNA, i, LPARAM(&column)); ++i)
        g.Alignments.push_back(ColumnAlignment(column.fmt));

    HFONT font = HFONT(SendMessageA(list_, WM_GETFONT, 0, 0));
    if (!font)
        font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = g.Dc ? SelectObject(g.Dc, font) : nullptr;
    SIZE size{};
    // Example: a blank 4 px wide gives 4, 8, 12, then 16 px, so the string ends with four blanks
    // and IndentStep is 16. The 64-character cap stops the loop on a font whose blank never
    // reaches 14 px.
    do {
        g.IndentString += ' ';
        if (!g.Dc || !GetTextExtentPoint32A(g.Dc, g.IndentString.data(), int(g.IndentString.size()), &size)) {
            size.cx = IndentMinPixels; // nothing to measure with: a fixed step
        }
    } while (size.cx < IndentMinPixels && g.IndentString.size() < 64);
    g.IndentStep = size.cx;
    if (g.Dc)
        SelectObject(g.Dc, old);

    // When the font cannot be read, Bold stays empty and DrawRow draws captions in the current
    // font.
    LOGFONTA logFont{};
    if (GetObjectA(font, sizeof logFont, &logFont)) {
        logFont.lfWeight = FW_BOLD;
        g.Bold.reset(CreateFontIndirectA(&logFont));
    }
}

size_t TListViewItems::AddRow(const std::vector<std::string>& texts, const std::string& caption, bool parent, int style,
                              int image)
{
    // Must come first: the model prefixes nested rows' first text with IndentString, which is
    // empty until prepared.
    PrepareDrawing();
    const size_t record = model_.AddRow(texts, caption, parent, style, image, gdi_->IndentString);
    InsertViewRow(size_t(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)), record);
    return record;
}

// Only the first text goes in with the item; the other columns are set as subitems. If the insert
// fails (-1 returned), no subitems are set.
void TListViewItems::InsertViewRow(size_t row, size_t record)
{
    const TreeListRecord& r = model_.Record(record);
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = int(row);
    item.pszText = const_cast<char*>(r.Texts[0].c_str());
    item.iImage = r.Image;
    // The record index rides in lParam; ClickRow reads it back, and DrawRow gets it as itemData.
    item.lParam = LPARAM(record);
    const int at = int(SendMessageA(list_, LVM_INSERTITEMA, 0, LPARAM(&item)));
    if (at < 0)
        return;
    for (size_t column = 1; column < r.Texts.size(); ++column) {
        LVITEMA sub{};
        sub.iSubItem = int(column);
        sub.pszText = const_cast<char*>(r.Texts[column].c_str());
        SendMessageA(list_, LVM_SETITEMTEXTA, at, LPARAM(&sub));
    }
}

void TListViewItems::DeleteViewRow(size_t row) { SendMessageA(list_, LVM_DELETEITEM, row, 0); }

// LVM_REDRAWITEMS only invalidates the rows; they are repainted on the next paint.
void TListViewItems::RedrawRows(size_t first, size_t last) { SendMessageA(list_, LVM_REDRAWITEMS, first, last); }

void TListViewItems::SetRedraw(bool on)
{
    SendMessageA(list_, WM_SETREDRAW, on, 0);
    // Invalidating the whole client area with its background shows every change made while
    // redrawing was off.
    if (on)
        InvalidateRect(list_, nullptr, TRUE);
}

bool TListViewItems::RowOrigin(int index, int& x, int& y) const
{
    RECT bounds{};
    // LVM_GETITEMRECT takes the kind of rectangle in `left`. DrawOffset stays zero until a row has
    // been drawn.
    bounds.left = LVIR_BOUNDS;
    if (index < 0 || !SendMessageA(list_, LVM_GETITEMRECT, index, LPARAM(&bounds)))
        return false;
    x = bounds.left + gdi_->DrawOffset.x;
    y = bounds.top + gdi_->DrawOffset.y;
    return true;
}

void TListViewItems::ClickRow(int index, int x, int y, bool signOnly)
{
    int left = 0, top = 0;
    if (!RowOrigin(index, left, top))
        return;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(list_, LVM_GETITEMA, 0, LPARAM(&item)))
        return;
    // Example: origin (0, 40) and a click at (10, 45) give (10, 5); a Style 1 header with Indent 0
    // and step 16 has its sign box at x 3 to 16 and y 1 to 14, so it hits.
    const auto commands = model_.Click(size_t(item.lParam), size_t(index), x - left, y - top, signOnly, IndentStep());
    if (commands.empty())
        return;
    SetRedraw(false);
    // The model's row numbers already allow for the commands before them, so they must be applied
    // in the given order.
    for (const RowCommand& command : commands) {
        if (command.Action == RowCommand::Insert)
            InsertViewRow(command.Row, command.Record);
        else
            DeleteViewRow(command.Row);
    }
    SetRedraw(true);
    // Repaints the header itself so its sign switches between plus and minus.
    RedrawRows(size_t(index), size_t(index));
}

void TListViewItems::Clear()
{
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    model_.Clear();
    // The bold font and column layout are dropped so the next row rebuilds them from the list view
    // as it is then.
    gdi_->Bold.reset();
    gdi_->Prepared = false;
}

void TListViewItems::DeleteRecord(size_t record)
{
    if (record >= model_.Size())
        return;
    // Captured before Delete, because afterwards the model no longer knows which view row held the
    // record.
    const auto shown = model_.VisibleRecords();
    const bool visible = model_.Delete(record);
    SetRedraw(false);
    if (visible) {
        for (size_t row = 0; row < shown.size(); ++row)
            if (shown[row] == record)
                DeleteViewRow(row);
    }
    // Rows keep their record's index: those after the removed one moved down.
    const auto now = model_.VisibleRecords();
    // Example: records 0 to 4 all in view, delete 2: view row 2 goes, and the rows that held 3 and
    // 4 are rewritten to 2 and 3.
    for (size_t row = 0; row < now.size(); ++row) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = int(row);
        item.lParam = LPARAM(now[row]);
        SendMessageA(list_, LVM_SETITEMA, 0, LPARAM(&item));
    }
    SetRedraw(true);
}

bool TListViewItems::DrawRow(const DRAWITEMSTRUCT& item)
{
    PrepareDrawing();
    // itemData is the row's lParam, the record index; an index out of range draws nothing but
    // still reports the item handled.
    const size_t index = size_t(item.itemData);
    if (index >= model_.Size())
        return true;
    const Gdi& g = *gdi_;
    const TreeListRecord& record = model_.Record(index);
    HDC dc = item.hDC;
    const RECT& row = item.rcItem;
    const bool selected = item.itemState & ODS_SELECTED;
    const bool focused = item.itemState & ODS_FOCUS;
    const int step = g.IndentStep;
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    // Recorded on every draw so RowOrigin matches the latest drawing.
    if (SendMessageA(list_, LVM_GETITEMRECT, item.itemID, LPARAM(&bounds)))
        gdi_->DrawOffset = {row.left - bounds.left, row.top - bounds.top};

    HFONT font = HFONT(SendMessageA(list_, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    const UINT textFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;

    RECT background = row;
    // The background and focus frame start at BackgroundLeft, so a nested row's fill begins one
    // indent step further right.
    background.left += model_.BackgroundLeft(index, step);
    FillRect(dc, &background, selected ? g.Selected.get() : g.Unselected.get());

    // Header: coloured bold caption 15 px right of the header's left edge (past the 13-px sign), a
    // 2-px band along the bottom, and the sign.
    if (record.Parent) {
        SetTextColor(dc, HeaderColour(record.Style));
        const int left = row.left + model_.HeaderLeft(index, step);
        RECT band{left + 2, row.bottom - 2, row.right, row.bottom};
        FillRect(dc, &band, g.Band.get());
        RECT caption{left + 15, row.top - 1, row.right, row.bottom};
        // `plain` holds the font selected before, put back right after the caption.
        HGDIOBJ plain = SelectObject(dc, g.Bold ? HGDIOBJ(g.Bold.get()) : GetCurrentObject(dc, OBJ_FONT));
        DrawTextA(dc, record.Caption.c_str(), int(record.Caption.size()), &caption, textFormat);
        SelectObject(dc, plain);
        // The same box Click tests, so what is drawn and what is hit agree.
        const RowBox sign = model_.SignBox(index, step);
        DrawTransparentBitmap(dc, g.Bitmaps[record.Expanded ? MinusBitmap : PlusBitmap].get(), row.left + sign.Left,
                              row.top + sign.Top, TreeSignSize, TreeSignSize);
    } else {
        if (record.Image >= 0 && record.Image < ImageCount)
            DrawTransparentBitmap(dc, g.Bitmaps[record.Image].get(), background.left, row.top, 16, 16);
        if (!record.Separator) {
            RECT line{background.left, row.bottom - 1, row.right, row.bottom};
            FillRect(dc, &line, g.Line.get());
        }
        int x = row.left;
        for (size_t column = 0; column < g.Alignments.size(); ++column) {
            const int width = int(SendMessageA(list_, LVM_GETCOLUMNWIDTH, column, 0));
            // x walks the column widths from the row's left. Example: widths 100 and 80 give cell
            // 0 from x+20 to x+98 (past the 16-px image) and cell 1 from x+106 to x+174.
            RECT cell = column == 0 ? RECT{x + 20, row.top, x + width + 4 - 6, row.bottom}
                                    : RECT{x + 6, row.top, x + width - 6, row.bottom};
            if (column < record.Texts.size())
                DrawTextA(dc, record.Texts[column].c_str(), int(record.Texts[column].size()), &cell,
                          textFormat | g.Alignments[column]);
            x += width;
        }
    }

    // The frame uses the focused colour only when the row is selected and the list view has
    // keyboard focus.
    if (focused)
        FrameRect(dc, &background, selected && GetFocus() == list_ ? g.FrameFocused.get() : g.FrameOther.get());
    // Restores the draw-item DC's colour, mode and font in reverse order.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    return true;
}

} // namespace scryer
