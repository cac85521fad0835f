// A small element tree for the XML form of reports: elements with escaped attributes, written with
// two blanks of indentation per level and CR LF after every tag line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// Every byte that is not plain printable ASCII, and the markup characters " & ' < >, as a decimal
// character reference of at least three digits. Bytes from 128 are Windows-1252 and referenced by
// their Unicode code point (0x80 gives "&#8364;"); TAB, LF and CR stay as "&#009;", "&#010;",
// "&#013;"; the other control characters, which XML cannot hold, become "&#032;". So the output is
// ASCII and always well formed.
std::string XMLEscape(std::string_view text);

class TXMLItem;

// Owns its items.
class TXMLItems {
public:
    TXMLItem& Add(std::string name, TXMLItem* parent);
    size_t Count() const { return items_.size(); }
    const TXMLItem& operator[](size_t i) const { return *items_[i]; }
    ~TXMLItems();

private:
    std::vector<std::unique_ptr<TXMLItem>> items_;
};

class TXMLItem {
public:
    explicit TXMLItem(std::string name, TXMLItem* parent = nullptr) : name_(std::move(name)), parent_(parent) {}

    void AddAttribute(std::string_view name, std::string_view value);
    TXMLItem& AddChild(std::string name) { return children_.Add(std::move(name), this); }
    // The text between the tags, escaped.
    void SetContent(std::string_view content);

    const std::string& Name() const { return name_; }
    TXMLItem* Parent() const { return parent_; }
    const TXMLItems& Children() const { return children_; }

    // Appends the element at `indent`: an element without content and children as one
    // "<name attrs/>" line; otherwise its content, its children two blanks further in, and the
    // closing tag.
    void Write(std::string& out, std::string_view indent) const;
    std::string AsText() const;

private:
    std::string name_;
    std::string attributes_;
    std::string content_;
    TXMLItem* parent_;
    TXMLItems children_;
};

} // namespace scryer
