#pragma once

#include "XmlRpcPageDriver.h"

// The Movable Type 4 driver, with pages and native tags.
class MovableType4 : public XmlRpcPageDriver {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PLUMETPluginProtocol_iid)

public:
    MovableType4();
};
