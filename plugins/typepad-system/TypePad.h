#pragma once

#include "XmlRpcPageDriver.h"

// The TypePad driver: the Movable Type 4 requests and answers, with pages,
// under TypePad's own key, description and tag support.
class TypePad : public XmlRpcPageDriver {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PLUMETPluginProtocol_iid)

public:
    TypePad();
};
