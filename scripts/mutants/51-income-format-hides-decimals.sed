# file: tools/xlsx/xlsx_export.cpp
# The income shown with two decimals only: 0,125 shows as 0,13, and a CSV
# saved "as shown" holds the rounded value.
s/^constexpr const char \*moeda = "#,##0\.00#############";$/constexpr const char *moeda = "#,##0.00";/
