#pragma once

#include <string>
#include <tinyxml.h>

// Attribute access for the settings and map files. A read that finds no
// attribute, or no number where one is due, leaves the field as it was.
namespace xml_attributes {

void ReadInt(const TiXmlElement& element, const char* name, int& field);
void ReadDouble(const TiXmlElement& element, const char* name, double& field);
void ReadText(const TiXmlElement& element, const char* name, std::string& field);
// A secret in the sealed form (clear text from older files is accepted).
void ReadSecret(const TiXmlElement& element, const char* name, std::string& field);

void WriteInt(TiXmlElement& element, const char* name, int value);
void WriteDouble(TiXmlElement& element, const char* name, double value);
void WriteText(TiXmlElement& element, const char* name, const std::string& value);
// False when the secret could not be sealed; nothing is written then.
bool WriteSecret(TiXmlElement& element, const char* name, const std::string& secret);

// The child element, created at the end of parent's children.
TiXmlElement& AddChild(TiXmlNode& parent, const char* name);

} // namespace xml_attributes
