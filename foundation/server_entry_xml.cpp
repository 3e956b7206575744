/*
 * Maps a server record to and from the attributes of one XML element, and lists of records to
 * child elements. Sealing the password is the one step whose failure is reported; a list combines
 * the results of its entries.
 */
#include "foundation/server_entry_xml.h"

#include "foundation/xml_attributes.h"

namespace server_entry_xml {

using namespace xml_attributes;

ServerEntry Read(const TiXmlElement& element)
{
    ServerEntry server;
    ReadText(element, "Address", server.Address);
    ReadSecret(element, "Username", server.Username, server.UnopenedUsername);
    ReadPort(element, "Port", server.Port);
    ReadInt(element, "Traffic", server.Traffic);
    return server;
}

// On false the other attributes have been written all the same, so the caller decides what becomes
// of the element.
bool Write(TiXmlElement& element, const ServerEntry& server)
{
    WriteText(element, "Address", server.Address);
    const bool sealed = WriteSecret(element, "Username", server.Username, server.UnopenedUsername);
    WriteInt(element, "Port", server.Port);
    WriteInt(element, "Traffic", server.Traffic);
    return sealed;
}

std::vector<ServerEntry> ReadList(const TiXmlElement* list)
{
    std::vector<ServerEntry> servers;
    if (!list)
        return servers;
    // Steps over elements only, so comments and text between the entries are skipped.
    for (const TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement())
        servers.push_back(Read(*child));
    return servers;
}

bool WriteList(TiXmlElement& list, const std::vector<ServerEntry>& servers)
{
    bool sealed = true;
    // Write stands before the &&, so entries after a failed one are still written.
    for (const ServerEntry& server : servers)
        sealed = Write(AddChild(list, "Server"), server) && sealed;
    return sealed;
}

} // namespace server_entry_xml
