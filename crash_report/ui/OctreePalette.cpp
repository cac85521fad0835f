/*
 * Builds a palette from an image by octree quantisation. Each pixel walks down eight levels, one
 * bit of red, green and blue per level, into a leaf that sums its colours. Whenever there are more
 * than 256 leaves, the deepest reducible inner node folds its children into itself. The palette is
 * then the average colour of each leaf in tree order. Nodes live in one vector, linked by index,
 * and freed nodes are reused.
 */
#include "crash_report/ui/OctreePalette.h"

#include <cstdint>
#include <vector>

namespace scryer {

namespace {

constexpr int32_t None = -1;
constexpr int LeafDepth = 8;
constexpr size_t MaxColours = 256;

struct Node {
    bool Leaf = false;
    uint32_t Count = 0;
    // 64-bit sums: a 4K screen of white already comes close to the 32-bit limit.
    uint64_t Red = 0, Green = 0, Blue = 0;
    // Links the inner nodes of one depth into the list that reducible_ heads, newest first.
    int32_t NextReducible = None;
    int32_t Children[8] = {None, None, None, None, None, None, None, None};
};

class Octree {
public:
    Octree() { root_ = NewNode(0); }

    void Insert(uint32_t rgb)
    {
        const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
        int32_t at = root_;
        // Stops at any leaf, a reduced inner node included: its colours are merged already.
        for (int depth = 0; !nodes_[at].Leaf; ++depth) {
            const int shift = 7 - depth;
            // One bit of each channel forms child 0..7; for example, 0xFF0000 at depth 0 goes to
            // child 4, since red's bit is set and green's and blue's are clear.
            const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
            if (nodes_[at].Children[child] == None) {
                // Kept in a local before nodes_[at] is written, since NewNode may grow nodes_.
                const int32_t made = NewNode(depth + 1);
                nodes_[at].Children[child] = made;
            }
            at = nodes_[at].Children[child];
        }
        Node& leaf = nodes_[at];
        ++leaf.Count;
        leaf.Red += r;
        leaf.Green += g;
        leaf.Blue += b;
        // Recorded before reducing, so it keeps the peak, which can be one above MaxColours.
        if (leaves_ > maxLeaves_)
            maxLeaves_ = leaves_;
        while (leaves_ > MaxColours)
            Reduce();
    }

    size_t FillPalette(Palette256& palette) const
    {
        palette.fill(PaletteEntry{});
        size_t filled = 0;
        Collect(root_, palette, filled);
        return filled;
    }

    size_t MaxLeaves() const { return maxLeaves_; }

private:
    int32_t NewNode(int depth)
    {
        int32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            nodes_[index] = Node{};
        } else {
            index = int32_t(nodes_.size());
            nodes_.emplace_back();
        }
        // Only depth-8 nodes start as leaves; inner nodes join the reducible list of their depth.
        if (depth == LeafDepth) {
            nodes_[index].Leaf = true;
            ++leaves_;
        } else {
            nodes_[index].NextReducible = reducible_[depth];
            reducible_[depth] = index;
        }
        return index;
    }

    void Reduce()
    {
        // Takes the deepest level that has a reducible node, so the finest colour differences
        // merge first; level 0 is the root.
        int level = 7;
        while (level > 0 && reducible_[level] == None)
            --level;
        const int32_t at = reducible_[level];
        if (at == None)
            return;
        reducible_[level] = nodes_[at].NextReducible;
        size_t children = 0;
        for (int32_t& child : nodes_[at].Children) {
            if (child == None)
                continue;
            const Node& c = nodes_[child];
            nodes_[at].Count += c.Count;
            nodes_[at].Red += c.Red;
            nodes_[at].Green += c.Green;
            nodes_[at].Blue += c.Blue;
            free_.push_back(child);
            child = None;
            ++children;
        }
        nodes_[at].Leaf = true;
        // A node with three leaf children turns three leaves into one, so leaves_ drops by two.
        leaves_ = leaves_ + 1 - children;
    }

    void Collect(int32_t at, Palette256& palette, size_t& filled) const
    {
        const Node& node = nodes_[at];
        if (node.Leaf) {
            // Integer division truncates: three pixels whose red sums to 601 give red 200.
            if (filled < palette.size() && node.Count > 0)
                palette[filled++] = {uint8_t(node.Red / node.Count), uint8_t(node.Green / node.Count),
                                     uint8_t(node.Blue / node.Count)};
            return;
        }
        for (int32_t child : node.Children)
            if (child != None)
                Collect(child, palette, filled);
    }

    std::vector<Node> nodes_;
    std::vector<int32_t> free_;
    int32_t reducible_[LeafDepth] = {None, None, None, None, None, None, None, None};
    int32_t root_ = None;
    size_t leaves_ = 0;
    size_t maxLeaves_ = 0;
};

} // namespace

size_t BuildOctreePalette(const PixelImageView& image, Palette256& palette, size_t* maxLeaves)
{
    Octree tree;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x)
            tree.Insert(image.At(x, y));
    if (maxLeaves)
        *maxLeaves = tree.MaxLeaves();
    return tree.FillPalette(palette);
}

} // namespace scryer
