#pragma once

#include "foundation/save_result.h"

#include <QString>
#include <tinyxml.h>

// TinyXML documents to and from files. Bytes are taken as they stand (legacy
// 8-bit parsing), except in a file that starts with a UTF-8 byte-order mark,
// whose texts are converted to the record code page; saving writes record
// bytes without a mark, through a temporary file and a rename.
namespace xml_file {

// Loads and parses into document and gives its root element; null for an
// empty path, a file that does not load or parse, or a document without a
// root. A load prints the trace "SettingsManager::ReadSettings load result
// true|false" that both readers share.
const TiXmlElement* LoadRoot(const QString& path, TiXmlDocument& document);
SaveResult Save(const TiXmlDocument& document, const QString& path);

// A document with the declaration <?xml version="1.0" ?> and nothing else.
void AddDeclaration(TiXmlDocument& document);

} // namespace xml_file
