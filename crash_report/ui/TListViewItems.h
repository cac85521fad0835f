// A Win32 list view in report mode with the owner-drawn-fixed style shown as a two-level tree list:
// header rows with a plus or minus sign, child rows with a 16 x 16 icon and one cell per column,
// and separator rows. The owner passes WM_DRAWITEM to DrawRow and clicks to ClickRow.
#pragma once

#include "crash_report/ui/TreeListModel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct HWND__;
struct HINSTANCE__;
struct tagDRAWITEMSTRUCT;

namespace scryer {

// Images a child row can show.
enum TreeListImage { ImageDll = 0, ImageBpl = 1, ImageVcl = 2, ImagePas = 3 };
// Header text colours: 1 navy, 3 maroon, 0 and 2 grey (0 is the calling thread's, one step in).
enum TreeListStyle { StyleCurrent = 0, StyleNormal = 1, StyleOther = 2, StyleMarked = 3 };

class TListViewItems {
public:
    // The bitmaps SL_DLL, SL_BPL, SL_VCL, SL_PAS, SL_PLUS and SL_MINUS come from `resources`.
    TListViewItems(HWND__* listView, HINSTANCE__* resources);
    ~TListViewItems();
    TListViewItems(const TListViewItems&) = delete;
    TListViewItems& operator=(const TListViewItems&) = delete;

    // Adds a record and its row at the end of the list view; returns the record's index.
    size_t AddRow(const std::vector<std::string>& texts, const std::string& caption, bool parent, int style, int image);
    // Expands or collapses the header at view row `index`: with signOnly only when (x, y), in
    // list-view client coordinates, hits its sign.
    void ClickRow(int index, int x, int y, bool signOnly);
    // Draws one row for WM_DRAWITEM; always true.
    bool DrawRow(const tagDRAWITEMSTRUCT& item);
    // Removes every record and row.
    void Clear();
    // Removes one record and its row when shown.
    void DeleteRecord(size_t record);

    // The list view's rows.
    void InsertViewRow(size_t row, size_t record);
    void DeleteViewRow(size_t row);
    void RedrawRows(size_t first, size_t last);
    void SetRedraw(bool on);

    const TreeListModel& Model() const { return model_; }
    // Where view row `index` is drawn from, in list-view client coordinates: its bounds as the
    // list view reports them, moved as the draw-item rectangles were (false for no such row).
    bool RowOrigin(int index, int& x, int& y) const;
    // Pixel width of the indent string (known once a row was added or drawn).
    int IndentStep() const;

private:
    struct Gdi;
    void PrepareDrawing();

    HWND__* list_;
    TreeListModel model_;
    std::unique_ptr<Gdi> gdi_;
};

} // namespace scryer
