// Addresses as people type them, and what the engine is given for each.

#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/address_completion.h"

namespace sorvane::platform::gtk {
namespace {

struct Row {
  const char* typed;
  const char* given;
};

void expectTable(std::initializer_list<Row> rows) {
  for (const Row& r : rows)
    EXPECT_EQ(completeAddress(r.typed, "/home/张三"), r.given) << "typed: " << r.typed;
}

TEST(AddressCompletion, UrlsWithASchemeStayAsTheyAre) {
  expectTable({
      {"http://127.0.0.1:8080/page", "http://127.0.0.1:8080/page"},
      {"HTTPS://Example.com/", "HTTPS://Example.com/"},
      {"file:///tmp/a%20b.html", "file:///tmp/a%20b.html"},
      {"about:blank", "about:blank"},
      {"data:text/html,<p>a: b</p>", "data:text/html,<p>a: b</p>"},
      {"javascript:void(0)", "javascript:void(0)"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      // An unknown scheme with "//" is still a URL; the engine says what it is.
      {"gopher://example.com/", "gopher://example.com/"},
      {"http://例子.中国/路径 一", "http://例子.中国/路径 一"},
  });
}

TEST(AddressCompletion, HostsPortsAndUsersGetHttp) {
  expectTable({
      {"www.example.com", "http://www.example.com"},
      {"localhost", "http://localhost"},
      {"localhost:3000", "http://localhost:3000"},
      {"127.0.0.1:8080/page", "http://127.0.0.1:8080/page"},
      {"example.com:8080?q=1", "http://example.com:8080?q=1"},
      {"例子.中国/页面", "http://例子.中国/页面"},
      {"[::1]", "http://[::1]"},
      {"[::1]:8080/page", "http://[::1]:8080/page"},
      {"[fe80::1%25eth0]:80/", "http://[fe80::1%25eth0]:80/"},
      {"user@host", "http://user@host"},
      {"user@host:8080/x", "http://user@host:8080/x"},
      {"name:secret@host/x", "http://name:secret@host/x"},
  });
}

TEST(AddressCompletion, TextsThatMerelyHoldAColon) {
  expectTable({
      // A colon after the host part is the path's.
      {"example.com/a:b", "http://example.com/a:b"},
      {"example.com/?t=10:30", "http://example.com/?t=10:30"},
      // A dotted name is a host whatever follows its colon.
      {"www.example.com:abc", "http://www.example.com:abc"},
      // Not a scheme at all: digits first, a Chinese name, a leading colon.
      {"10:30", "http://10:30"},
      {"页面:一", "http://页面:一"},
      {":8080", "http://:8080"},
      // Port-like but too long for a port, so a scheme the engine may know.
      {"tel:123456", "tel:123456"},
      {"magnet:?xt=urn:x", "magnet:?xt=urn:x"},
  });
}

TEST(AddressCompletion, PathsBecomeEscapedFileUrls) {
  expectTable({
      {"/tmp/page.html", "file:///tmp/page.html"},
      {"/tmp/网页 文件/页.html",
       "file:///tmp/%E7%BD%91%E9%A1%B5%20%E6%96%87%E4%BB%B6/%E9%A1%B5.html"},
      // '#', '?' and '%' are a file name's characters, not a fragment, a
      // query or an escape.
      {"/tmp/a#b?c%d.html", "file:///tmp/a%23b%3Fc%25d.html"},
      {"~/页.html", "file:///home/%E5%BC%A0%E4%B8%89/%E9%A1%B5.html"},
      {"~", "file:///home/%E5%BC%A0%E4%B8%89"},
      {"/", "file:///"},
  });
  // A name that is not UTF-8 is escaped byte for byte, so it still finds its file.
  EXPECT_EQ(completeAddress("/tmp/\xD6\xD0.html", "/"), "file:///tmp/%D6%D0.html");
  EXPECT_EQ(completeAddress("~/a", "/home/me/"), "file:///home/me/a");
}

TEST(AddressCompletion, BlanksAroundAreDroppedAndNothingIsABlankPage) {
  expectTable({
      {"", "about:blank"},
      {" \t ", "about:blank"},
      {"  example.com  ", "http://example.com"},
      {" /tmp/a b.html\r\n", "file:///tmp/a%20b.html"},
      {"\thttp://a/ b ", "http://a/ b"},
  });
}

}  // namespace
}  // namespace sorvane::platform::gtk
