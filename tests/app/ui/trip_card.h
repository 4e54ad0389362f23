// A card of two drives for the window's trip tests, made once in the build
// folder by dashview-recgen and jekt: 08:30 to 08:33, three recordings of a
// minute with an event recording at 08:31:20 inside the second; 09:10 to
// 09:12, two recordings; and a parked recording alone at 10:00. Small
// pictures at 2 a second, so it is made in seconds.
#pragma once

#include <QTemporaryDir>

#include <string>

namespace dashview::uitest {

// A private copy of the card image (opening a card may repair it); empty
// when the card could not be made, with the failure added to the test.
std::string CopyOfTripCard(const QTemporaryDir &dir);

} // namespace dashview::uitest
