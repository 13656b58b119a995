#include "ModelRecord.h"

std::atomic<quint64> ModelRecord::s_allChanges{0};

ModelRecord::ModelRecord(QObject* parent) : QObject(parent) {}

ModelRecord::~ModelRecord() = default;
