/*
 * Stores typed values as TinyXML attributes and reads them back, leaving number text to
 * number_text and sealing to secret_protection. Readers fill a field passed by reference, so a
 * default set beforehand survives a missing attribute. ReadSecret and WriteSecret form a pair: the
 * caller carries the unopened text from one to the other.
 */
#include "foundation/xml_attributes.h"

#include "foundation/number_text.h"
#include "foundation/secret_protection.h"

namespace xml_attributes {

namespace {

constexpr int kPortMin = 1;
constexpr int kPortMax = 65535;

} // namespace

void ReadInt(const TiXmlElement& element, const char* name, int& field)
{
    number_text::ParseInt(element.Attribute(name), field);
}

void ReadPort(const TiXmlElement& element, const char* name, int& field)
{
    // Parsed into a local first, so that a missing number leaves the field alone while 70000 sets
    // it to 0.
    int port = 0;
    if (number_text::ParseInt(element.Attribute(name), port))
        field = port >= kPortMin && port <= kPortMax ? port : 0;
}

void ReadDouble(const TiXmlElement& element, const char* name, double& field)
{
    number_text::ParseDouble(element.Attribute(name), field);
}

void ReadText(const TiXmlElement& element, const char* name, std::string& field)
{
    // An attribute that is present but empty does overwrite the field.
    if (const char* text = element.Attribute(name))
        field = text;
}

void ReadSecret(const TiXmlElement& element, const char* name, std::string& secret, std::string& unopened)
{
    const char* text = element.Attribute(name);
    if (!text)
        return;
    const std::optional<std::string> opened = secret_protection::Unprotect(text);
    // Both outputs are set either way, so nothing from an earlier read remains in them.
    secret = opened.value_or(std::string());
    unopened = opened ? std::string() : std::string(text);
}

void WriteInt(TiXmlElement& element, const char* name, int value)
{
    element.SetAttribute(name, number_text::FormatInt(value));
}

void WriteDouble(TiXmlElement& element, const char* name, double value)
{
    element.SetAttribute(name, number_text::FormatDouble(value));
}

void WriteText(TiXmlElement& element, const char* name, const std::string& value)
{
    element.SetAttribute(name, value);
}

bool WriteSecret(TiXmlElement& element, const char* name, const std::string& secret, const std::string& unopened)
{
    // A secret entered since the read takes precedence over the unopened text.
    if (secret.empty() && !unopened.empty()) {
        element.SetAttribute(name, unopened);
        return true;
    }
    const auto sealed = secret_protection::Protect(secret);
    if (!sealed)
        return false;
    element.SetAttribute(name, *sealed);
    return true;
}

TiXmlElement& AddChild(TiXmlNode& parent, const char* name)
{
    // The parent owns the new element from here on; callers must not delete it, and the reference
    // lasts only as long as the element stays in the tree.
    return *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

} // namespace xml_attributes
