#include "foundation/xml_nesting.h"

#include <algorithm>
#include <cctype>

namespace xml_nesting {

namespace {

constexpr std::string_view kDeclaration = "<?xml";
constexpr std::string_view kComment = "<!--";
constexpr std::string_view kCommentEnd = "-->";
constexpr std::string_view kCData = "<![CDATA[";
constexpr std::string_view kCDataEnd = "]]>";
constexpr std::string_view kDeclarationAttributes[] = {"version", "encoding", "standalone"};
constexpr unsigned char kFirstHighByte = 127; // legacy mode takes these as letters

bool IsLetter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= kFirstHighByte || std::isalpha(byte) || c == '_';
}

bool IsNameChar(char c)
{
    return IsLetter(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':';
}

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// A position in the text; every step stops at the end of the text.
class Cursor
{
public:
    explicit Cursor(std::string_view text) : text_(text) { }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    bool At(std::string_view prefix) const { return text_.substr(pos_, prefix.size()) == prefix; }

    bool AtIgnoringCase(std::string_view prefix) const
    {
        const std::string_view here = text_.substr(pos_, prefix.size());
        return here.size() == prefix.size() && std::equal(here.begin(), here.end(), prefix.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    }

    void Advance(std::size_t count = 1) { pos_ = std::min(pos_ + count, text_.size()); }

    // To the next of chars; false at the end of the text.
    bool SkipToAnyOf(std::string_view chars)
    {
        pos_ = std::min(text_.find_first_of(chars, pos_), text_.size());
        return !AtEnd();
    }

    void SkipPast(std::string_view end)
    {
        const std::size_t found = text_.find(end, pos_);
        pos_ = found == std::string_view::npos ? text_.size() : found + end.size();
    }

    void SkipWhile(bool (*predicate)(char))
    {
        while (!AtEnd() && predicate(text_[pos_]))
            ++pos_;
    }

    // A quoted value from its opening quote.
    void SkipQuoted()
    {
        const char quote = Peek();
        Advance();
        SkipPast(std::string_view(&quote, 1));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Attribute values of a start tag may hold '>' and "/>" when quoted. Any
// quote outside a value is an error at which TinyXML stops reading, so every
// quote can be taken as opening a value. True when the element has content.
bool SkipStartTag(Cursor& cursor)
{
    cursor.Advance();
    while (cursor.SkipToAnyOf("\"'/>")) {
        if (IsQuote(cursor.Peek())) {
            cursor.SkipQuoted();
        } else if (cursor.Peek() == '>') {
            cursor.Advance();
            return true;
        } else if (cursor.Peek(1) == '>') {
            cursor.Advance(2);
            return false;
        } else {
            cursor.Advance();
        }
    }
    return false;
}

void SkipDeclarationAttribute(Cursor& cursor)
{
    cursor.SkipWhile(IsNameChar);
    cursor.SkipWhile(IsSpace);
    if (cursor.Peek() != '=')
        return;
    cursor.Advance();
    cursor.SkipWhile(IsSpace);
    if (IsQuote(cursor.Peek())) {
        cursor.SkipQuoted();
        return;
    }
    cursor.SkipWhile([](char c) { return !IsSpace(c) && c != '/' && c != '>'; });
}

// TinyXML honours quotes in a declaration only in the values of version,
// encoding and standalone; anything else is passed over up to a blank or '>'.
void SkipDeclaration(Cursor& cursor)
{
    cursor.Advance(kDeclaration.size());
    while (!cursor.AtEnd()) {
        if (cursor.Peek() == '>') {
            cursor.Advance();
            return;
        }
        cursor.SkipWhile(IsSpace);
        const bool attribute = std::any_of(std::begin(kDeclarationAttributes), std::end(kDeclarationAttributes),
                                           [&cursor](std::string_view name) { return cursor.AtIgnoringCase(name); });
        if (attribute) {
            SkipDeclarationAttribute(cursor);
        } else {
            cursor.SkipWhile([](char c) { return !IsSpace(c) && c != '>'; });
        }
    }
}

} // namespace

int Depth(std::string_view text)
{
    Cursor cursor(text);
    int depth = 0;
    int deepest = 0;
    while (cursor.SkipToAnyOf("<")) {
        const char next = cursor.Peek(1);
        if (next == '/') {
            depth = std::max(depth - 1, 0);
            cursor.SkipPast(">");
        } else if (IsLetter(next)) {
            deepest = std::max(deepest, depth + 1);
            if (SkipStartTag(cursor))
                ++depth;
        } else if (cursor.AtIgnoringCase(kDeclaration)) {
            SkipDeclaration(cursor);
        } else if (cursor.At(kComment)) {
            cursor.SkipPast(kCommentEnd);
        } else if (cursor.At(kCData)) {
            cursor.SkipPast(kCDataEnd);
        } else {
            // Anything else ("<!DOCTYPE", "<?pi", "< ") is unknown markup up to the first '>'.
            cursor.SkipPast(">");
        }
    }
    return deepest;
}

} // namespace xml_nesting
