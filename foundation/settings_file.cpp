/*
 * Moves the general settings between their records and an XML tree. ReadSettings hands the parts
 * of the root to one reader each; WriteSettings builds the same layout in memory and saves it as
 * the last step. Scalars whose element is missing keep the value the caller passed in, so defaults
 * must be in place before reading. On the way out a bool carries up whether the passwords could be
 * sealed, and false stops the save.
 */
#include "foundation/settings_manager.h"

#include "foundation/server_entry_xml.h"
#include "foundation/xml_attributes.h"
#include "foundation/xml_file.h"

namespace SettingsManager {

namespace {

using namespace xml_attributes;

void ReadWindowsOnScreen(const TiXmlElement* list, std::vector<WindowOnScreen>& windows)
{
    // Cleared before the null test, so a LatestMap element without this list leaves no windows.
    // When LatestMap itself is missing this function is not called and the windows stay as they
    // were.
    windows.clear();
    if (!list)
        return;
    for (const TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
        WindowOnScreen window;
        ReadInt(*child, "Camera", window.Camera);
        // The server's attributes sit on the window's own element beside Camera, so both reads use
        // the same child.
        window.Server = server_entry_xml::Read(*child);
        windows.push_back(window);
    }
}

void ReadCommon(const TiXmlElement& common, GeneralSettings& settings)
{
    // Each group is optional: a missing element skips its reads and leaves those fields alone.
    if (const TiXmlElement* e = common.FirstChildElement("ServersImport"))
        ReadInt(*e, "Done", settings.ServersImportDone);
    if (const TiXmlElement* e = common.FirstChildElement("TopToolbar"))
        ReadInt(*e, "Show", settings.TopToolbarShow);
    if (const TiXmlElement* e = common.FirstChildElement("CameraStateIndication"))
        ReadInt(*e, "Type", settings.CameraStateIndicationType);
    if (const TiXmlElement* e = common.FirstChildElement("DefaultVideoWindow")) {
        ReadInt(*e, "Width", settings.DefaultWindowWidth);
        ReadInt(*e, "Height", settings.DefaultWindowHeight);
        ReadInt(*e, "EnableArchiveControls", settings.EnableArchiveControls);
        ReadInt(*e, "RemoveOnMapChange", settings.RemoveOnMapChange);
    }
    if (const TiXmlElement* e = common.FirstChildElement("LatestMap")) {
        ReadInt(*e, "LoadLatestMap", settings.LoadLatestMap);
        ReadText(*e, "Name", settings.LatestMapName);
        ReadWindowsOnScreen(e->FirstChildElement("WindowsOnScreen"), settings.WindowsOnScreen);
    }
}

std::vector<CameraWindowSettings> ReadCameraWindows(const TiXmlElement* list)
{
    std::vector<CameraWindowSettings> windows;
    if (!list)
        return windows;
    // Element names are not checked, so any child counts as a window.
    for (const TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Made anew for each child, so nothing carries over from the window before.
        CameraWindowSettings window;
        ReadInt(*child, "Camera", window.Camera);
        ReadInt(*child, "X", window.X);
        ReadInt(*child, "Y", window.Y);
        ReadInt(*child, "Width", window.Width);
        ReadInt(*child, "Height", window.Height);
        ReadInt(*child, "Rotate", window.Rotate);
        ReadInt(*child, "MirrorH", window.MirrorH);
        ReadInt(*child, "MirrorV", window.MirrorV);
        windows.push_back(window);
    }
    return windows;
}

bool WriteLatestMap(TiXmlElement& common, const GeneralSettings& settings)
{
    TiXmlElement& latest = AddChild(common, "LatestMap");
    WriteInt(latest, "LoadLatestMap", settings.LoadLatestMap);
    // Without a map name neither the name nor the window list is written, even if settings holds
    // windows. No password is involved then, hence true.
    if (settings.LatestMapName.empty())
        return true;
    WriteText(latest, "Name", settings.LatestMapName);
    TiXmlElement& list = AddChild(latest, "WindowsOnScreen");
    bool sealed = true;
    for (const WindowOnScreen& window : settings.WindowsOnScreen) {
        TiXmlElement& element = AddChild(list, "Window");
        WriteInt(element, "Camera", window.Camera);
        // Results of true, false, true end as false: a later success cannot hide an earlier
        // failure.
        sealed = server_entry_xml::Write(element, window.Server) && sealed;
    }
    return sealed;
}

bool WriteCommon(TiXmlElement& root, const GeneralSettings& settings)
{
    TiXmlElement& common = AddChild(root, "Common");
    WriteInt(AddChild(common, "ServersImport"), "Done", settings.ServersImportDone);
    WriteInt(AddChild(common, "TopToolbar"), "Show", settings.TopToolbarShow);
    WriteInt(AddChild(common, "CameraStateIndication"), "Type", settings.CameraStateIndicationType);
    TiXmlElement& window = AddChild(common, "DefaultVideoWindow");
    WriteInt(window, "Width", settings.DefaultWindowWidth);
    WriteInt(window, "Height", settings.DefaultWindowHeight);
    WriteInt(window, "EnableArchiveControls", settings.EnableArchiveControls);
    WriteInt(window, "RemoveOnMapChange", settings.RemoveOnMapChange);
    // The latest map is the only part of Common with passwords, so its result stands for the whole
    // element.
    return WriteLatestMap(common, settings);
}

// Returns nothing because these records hold no password, so sealing cannot fail here.
void WriteCameraWindows(TiXmlElement& root, const std::vector<CameraWindowSettings>& windows)
{
    TiXmlElement& list = AddChild(root, "CameraWindowSettings");
    for (const CameraWindowSettings& window : windows) {
        TiXmlElement& element = AddChild(list, "CameraWindow");
        WriteInt(element, "Camera", window.Camera);
        WriteInt(element, "X", window.X);
        WriteInt(element, "Y", window.Y);
        WriteInt(element, "Width", window.Width);
        WriteInt(element, "Height", window.Height);
        WriteInt(element, "Rotate", window.Rotate);
        WriteInt(element, "MirrorH", window.MirrorH);
        WriteInt(element, "MirrorV", window.MirrorV);
    }
}

} // namespace

bool ReadSettings(GeneralSettings& settings, const QString& path)
{
    TiXmlDocument document;
    const TiXmlElement* root = xml_file::LoadRoot(path, document);
    // Nothing in settings has changed yet, so a failed load leaves the caller's values whole.
    if (!root)
        return false;

    if (const TiXmlElement* common = root->FirstChildElement("Common"))
        ReadCommon(*common, settings);
    // Without a Servers element ReadList gets a null pointer and returns an empty list, which
    // replaces the servers in settings; the camera windows below behave the same way.
    settings.Servers = server_entry_xml::ReadList(root->FirstChildElement("Servers"));
    settings.CameraWindows = ReadCameraWindows(root->FirstChildElement("CameraWindowSettings"));
    return true;
}

SaveResult WriteSettings(const GeneralSettings& settings, const QString& path)
{
    // Refused before any tree is built; the system text is empty because no system call failed.
    if (path.isEmpty())
        return {SaveResult::Problem::kWriteError, {}};
    TiXmlDocument document;
    xml_file::AddDeclaration(document);
    TiXmlElement& root = AddChild(document, "GeneralSettings");
    root.LinkEndChild(new TiXmlComment("QuvMap SettingsManager 0.2"));
    bool sealed = WriteCommon(root, settings);
    // WriteList comes before the &&, so the list is built even after a failure in Common.
    sealed = server_entry_xml::WriteList(AddChild(root, "Servers"), settings.Servers) && sealed;
    WriteCameraWindows(root, settings.CameraWindows);
    // A password that could not be sealed is never written in clear.
    if (!sealed)
        return {SaveResult::Problem::kNotSealed, {}};
    // Until here only the document in memory has changed, so the early returns above leave the old
    // file as it was.
    return xml_file::Save(document, path);
}

} // namespace SettingsManager
