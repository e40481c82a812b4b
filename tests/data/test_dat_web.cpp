// Web files answer the content type of their path; the collada kind is a name only.

#include <gtest/gtest.h>

#include <string>

#include "core/qv_string.h"
#include "data/qv_dat_collada.h"
#include "data/qv_dat_web.h"

namespace {

// The match is exact and case-sensitive: "app.tar.js" is judged by "js", while "ENGINE.LOG" falls
// back to "octet/stream". A path without a dot does too, even when its name is "html".
TEST(DatWeb, ContentTypeFromTheTextAfterTheLastDot) {
    struct Case {
        char const* path;
        char const* type;
    } cases[] = {
        {"/www/index.html", "text/html"},   {"/www/index.htm", "text/html"},
        {"/www/readme.txt", "text/plain"},  {"/www/engine.log", "text/plain"},
        {"/www/ENGINE.LOG", "octet/stream"}, {"/www/app.tar.js", "text/javascript"},
        {"/www/a.jpg", "image/jpg"},        {"/www/a.png", "image/png"},
        {"/www/a.gif", "image/gif"},        {"/www/Makefile", "octet/stream"},
        {"/www/archive.zip", "octet/stream"}, {"/www/html", "octet/stream"},
    };
    for (auto const& c : cases) {
        // The path alone decides the answer; nothing is loaded, and no file needs to exist.
        qv_dat_web file(nullptr);
        file.Path(qv_string(c.path));
        EXPECT_STREQ(file.GetContentType(), c.type) << c.path;
    }
}

TEST(DatWeb, KindsAnswerTheirTypeNumbers) {
    qv_dat_web web(nullptr);
    qv_dat_collada collada(nullptr);
    EXPECT_EQ(web.TypeID(), 61);
    // The class constant and the instance's answer differ here, so code that asks an object for
    // its type does not see 65.
    EXPECT_EQ(qv_dat_collada::typeID, 65);
    EXPECT_EQ(collada.TypeID(), 0) << "the collada kind has no type operation of its own";
}

}  // namespace
