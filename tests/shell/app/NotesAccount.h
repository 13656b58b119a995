#pragma once

#include "Account.h"
#include "AccountList.h"
#include "Blog.h"

#include <memory>

// What the tests of the whole program find stored at their start.
namespace plumet::test {

// Adds to `accounts` the account "Home" (WordPress, at an address nothing
// answers) with its blog "Notes", and answers the blog.
inline std::shared_ptr<Blog> addNotesAccount(AccountList& accounts)
{
    auto account = Account::create();
    account->setTitle(QStringLiteral("Home"));
    account->setPluginKey(QStringLiteral("Wordpress"));
    account->setUrl(QStringLiteral("http://127.0.0.1:9/xmlrpc.php"));
    auto blog = std::make_shared<Blog>();
    blog->setUniqueID(QStringLiteral("1"));
    blog->setTitle(QStringLiteral("Notes"));
    account->addBlog(blog);
    accounts.insertAccount(account, -1);
    return blog;
}

} // namespace plumet::test
