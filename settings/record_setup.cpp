/*
 * Holds the time zone table and the default recording settings; the numbers set here are stored
 * values, which count from 0 or 1 depending on the field.
 */
#include "record_setup.h"

#include "setup_fields.h"

namespace dashview {

// The position is what timeZone stores, so inserting or reordering entries would change the
// meaning of saved files.
const char *const kTimeZones[kTimeZoneCount] = {
    "+14:00", "+13:45", "+13:00", "+12:45", "+12:00", "+11:30", "+11:00", "+10:30", "+10:00", "+9:30",
    "+9:00",  "+8:00",  "+7:00",  "+6:30",  "+6:00",  "+5:45",  "+5:30",  "+5:00",  "+4:30",  "+4:00",
    "+3:30",  "+3:00",  "+2:00",  "+1:00",  "+0:00",  "-1:00",  "-2:00",  "-3:00",  "-3:30",  "-4:00",
    "-4:30",  "-5:00",  "-6:00",  "-7:00",  "-8:00",  "-9:00",  "-9:30",  "-10:00", "-11:00", "-12:00"};

void DefaultRecordSetup(RecordSetup *s) {
    s->qualityDriving = 3;
    s->qualityParked = 3;
    s->fpsDriving = 3;
    s->fpsParked = 3;
    s->videoResolution = 3;
    s->motionSensitivity = 2;
    s->parkingRecordingType = 3;
    s->parkingRecording = 1;
    s->cutOffVoltage = 2;
    s->cutOffTime = 1;
    s->timeLapse = 0;
    s->impactDriving = 1;
    s->impactParked = 3;
    s->sdProportion = 1;
    s->speakerVolume = 3;
    s->micVolume = 2;
    s->voiceGuide = 1;
    // An index into kTimeZones and not an hour offset: 8 is +10:00.
    s->timeZone = 8;
    s->reservedRec72 = 0;
    s->pipDivision = 3;
    s->pipFullScreen = 1;
    s->ldws = 0;
    s->stopAndGo = 0;
    s->language = 2;
    // SetFieldText is given the array itself, so no size is passed by hand.
    SetFieldText(s->firmwareVersion, "0.001");
    SetFieldText(s->model, "RK217");
    SetFieldText(s->manufacturer, "ZAMRO");
    s->networkFunction = 0;
}

} // namespace dashview
