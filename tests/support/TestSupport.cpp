// Keeps the fixture library non-empty until its fixtures land.
namespace Orvane::Test {
void TestSupportAnchor() {}
}  // namespace Orvane::Test
