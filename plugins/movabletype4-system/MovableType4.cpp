#include "MovableType4.h"

#include "DriverProfiles.h"

MovableType4::MovableType4() : XmlRpcPageDriver(DriverProfiles::movableType4()) {}
