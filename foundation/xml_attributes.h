#pragma once

#include <string>
#include <tinyxml.h>

// Attribute access for the settings and map files. A read that finds no
// attribute, or no number where one is due, leaves the field as it was.
namespace xml_attributes {

void ReadInt(const TiXmlElement& element, const char* name, int& field);
// A TCP port; a number outside 1..65535 reads as 0 rather than being wrapped
// into some other port by the resolver later.
void ReadPort(const TiXmlElement& element, const char* name, int& field);
void ReadDouble(const TiXmlElement& element, const char* name, double& field);
void ReadText(const TiXmlElement& element, const char* name, std::string& field);
// A secret in the sealed form (clear text from older files is accepted). A
// sealed value that does not open gives an empty secret and is kept in
// unopened, for WriteSecret to store again.
void ReadSecret(const TiXmlElement& element, const char* name, std::string& secret, std::string& unopened);

void WriteInt(TiXmlElement& element, const char* name, int value);
void WriteDouble(TiXmlElement& element, const char* name, double value);
void WriteText(TiXmlElement& element, const char* name, const std::string& value);
// Seals secret; while secret is empty an unopened value is written back as it
// was read, since the secret behind it is only unknown here, not gone. False
// when the secret could not be sealed; nothing is written then.
bool WriteSecret(TiXmlElement& element, const char* name, const std::string& secret, const std::string& unopened);

// The child element, created at the end of parent's children.
TiXmlElement& AddChild(TiXmlNode& parent, const char* name);

} // namespace xml_attributes
