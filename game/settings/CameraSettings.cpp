/*
 * Loads a camera record in layers: the defaults' values first, then the keys of the file's Camera
 * section on top, while the record keeps its own name. The post-death delay stands apart as one
 * value shared by the whole process, which both Load and the setter write.
 */
#include "game/settings/CameraSettings.h"

#include "core/settings/IniFile.h"
#include "game/settings/SettingsKeyTable.h"

namespace Kestrum {

namespace {

float g_postDeathTransitionDelay = -1.0f;

using Record = CameraSettings;

const SettingsKey<Record> CameraKeys[] = {
    Checked("NearPlane", &Record::nearPlane),
    Checked("FarPlane", &Record::farPlane),
    Checked("Offset", &Record::offset),
    Checked("VerticalAngle", &Record::verticalAngle),
    Checked("HorizontalAngle", &Record::horizontalAngle),
    Checked("FieldOfView", &Record::fieldOfView),
    Checked("SpringConstant", &Record::springConstant),
    Checked("MaxSpeed", &Record::maxSpeed),
    Checked("MaxZoomDistance", &Record::maxZoomDistance),
    Checked("EdgeOfScreenPlayerBuffer", &Record::edgeOfScreenPlayerBuffer),
    Checked("MaxVerticalZoomInSpeed", &Record::maxVerticalZoomInSpeed),
    Checked("MaxVerticalZoomOutSpeed", &Record::maxVerticalZoomOutSpeed),
    Checked("MaxHorizontalZoomInSpeed", &Record::maxHorizontalZoomInSpeed),
    Checked("MaxHorizontalZoomOutSpeed", &Record::maxHorizontalZoomOutSpeed),
    Checked("VerticalZoomSpringConstant", &Record::verticalZoomSpringConstant),
    Checked("HorizontalZoomSpringConstant", &Record::horizontalZoomSpringConstant),
    Checked("AutoTransitionTime", &Record::autoTransitionTime),
    Checked("AutoTransitionQuerySearchSize", &Record::autoTransitionQuerySearchSize),
    Checked("AutoTransitionSplineEndpointTolerance", &Record::autoTransitionSplineEndpointTolerance),
    Checked("AutoTransitionHysteresis", &Record::autoTransitionHysteresis),
    Checked("FramingRatio", &Record::framingRatio),
    Checked("FramingStickiness", &Record::framingStickiness),
    Checked("FramingForwardVelThreshold", &Record::framingForwardVelThreshold),
    Checked("FramingCenterVelThreshold", &Record::framingCenterVelThreshold),
    Checked("FramingForwardAdjustVel", &Record::framingForwardAdjustVel),
    Checked("FramingCenterAdjustVel", &Record::framingCenterAdjustVel),
    Checked("PriorityMinimumDistance", &Record::priorityMinimumDistance),
    Checked("Locked", &Record::locked),
    Checked("DoNotAutoTransition", &Record::doNotAutoTransition),
    Checked("Prioritize", &Record::prioritize),
    Checked("UseVolumeCenterX", &Record::useVolumeCenterX),
};

} // namespace

float CameraSettings::GetPostDeathTransitionDelay() { return g_postDeathTransitionDelay; }

void CameraSettings::SetPostDeathTransitionDelay(const float seconds) { g_postDeathTransitionDelay = seconds; }

void CameraSettings::CopyValues(const CameraSettings& other)
{
    // The assignment below copies the base part too, name included, so the name is held in a local
    // copy and put back.
    const String name = GetName();
    *this = other;
    SetName(name);
}

void CameraSettings::Load(const IniFile& file, const CameraSettings& defaults)
{
    const IniSection* const section = file.GetSection(String("Camera"));
    // Copying before the section test means a file without a Camera section still yields the
    // defaults. It also replaces the values of an earlier load, the run-time disabled flag
    // included. With defaults of 15 for fieldOfView and 3000 for maxSpeed, a section that sets
    // just FieldOfView to 20 gives 20 and 3000.
    CopyValues(defaults);
    if (!section)
        return;
    ReadSettingsKeys<Record>(*this, *section, CameraKeys);
    // This key has no row in the table because no record holds it. The last loaded section that
    // names it sets the delay for the whole process.
    section->GetValue(String("PostDeathTransitionDelay"), g_postDeathTransitionDelay);
}

} // namespace Kestrum
