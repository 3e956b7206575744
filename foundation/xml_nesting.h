#pragma once

#include <string_view>

// How deep TinyXML would nest the elements of a document, found by a cheap
// scan of the bytes before the parser (which recurses once per level) sees
// them.
namespace xml_nesting {

// The deepest element nesting; a root element alone is 1. Follows TinyXML's
// legacy 8-bit reading of comments, CDATA, declarations, other markup and
// quoted attribute values, so markup hidden in them is not counted and
// nothing TinyXML would nest is hidden from the count.
int Depth(std::string_view text);

} // namespace xml_nesting
