#pragma once
// URL texts as the phone's frameworks treat them: the scheme, the percent-escape that a URL
// string gets before it is opened (RFC 3986's unreserved and reserved characters and '%' stay,
// every other byte becomes %XX), and the path of a file URL. Pure functions, any thread.

#include <string>

namespace desktop {

// The scheme before the first ':', in lower case; "" when the text has none.
std::string UrlScheme(std::string const& url);
std::string PercentEscape(std::string const& text);
// %XX sequences decoded; a '%' without two hexadecimal digits stays as it is.
std::string UrlDecodePath(std::string const& text);

}  // namespace desktop
