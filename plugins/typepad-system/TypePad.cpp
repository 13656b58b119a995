#include "TypePad.h"

#include "DriverProfiles.h"

TypePad::TypePad() : XmlRpcPageDriver(DriverProfiles::typePad()) {}
