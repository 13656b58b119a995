#include "PreferenceNews.h"

PreferenceNews& PreferenceNews::sharedInstance()
{
    static PreferenceNews* instance = new PreferenceNews;
    return *instance;
}

PreferenceNews::PreferenceNews(QObject* parent) : QObject(parent) {}
