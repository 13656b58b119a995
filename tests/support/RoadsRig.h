#pragma once

#include "ActivityList.h"
#include "BlogRoads.h"
#include "ServerRoads.h"
#include "TestHttpServer.h"

#include <chrono>

namespace plumet::test {

// A scripted server and the blog roads to it, installed as the program's
// roads and made afresh for each test (start() in init, stop() in cleanup).
// The activity list retries soon and the roads give up soon, so that a
// server that never answers ends a road within the test's time.
struct RoadsRig {
    TestHttpServer* server = nullptr;
    ActivityList* list = nullptr;
    BlogRoads* roads = nullptr;

    // False when the server does not listen.
    bool start(QObject* parent,
               std::chrono::milliseconds responseTimeout = std::chrono::milliseconds(3000))
    {
        server = new TestHttpServer(parent);
        if (!server->listen())
            return false;
        list = new ActivityList(parent);
        list->setRetryInterval(20);
        roads = new BlogRoads(*list, parent);
        roads->setTimeOut(5);
        roads->setResponseTimeout(responseTimeout);
        ServerRoads::setSharedInstance(roads);
        return true;
    }

    void stop()
    {
        ServerRoads::setSharedInstance(nullptr);
        delete roads;
        delete list;
        delete server;
        roads = nullptr;
        list = nullptr;
        server = nullptr;
    }
};

} // namespace plumet::test
