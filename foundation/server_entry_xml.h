#pragma once

#include "foundation/server_entry.h"

#include <tinyxml.h>
#include <vector>

// The Address, Username, Port and Traffic attributes that a server carries in
// both settings.xml and the map files.
namespace server_entry_xml {

// Starts from the defaults; Status is always 0.
ServerEntry Read(const TiXmlElement& element);
// False when the password could not be sealed.
bool Write(TiXmlElement& element, const ServerEntry& server);

// One entry per child element of list, whatever their names; empty without a list.
std::vector<ServerEntry> ReadList(const TiXmlElement* list);
// One "Server" element per entry.
bool WriteList(TiXmlElement& list, const std::vector<ServerEntry>& servers);

} // namespace server_entry_xml
