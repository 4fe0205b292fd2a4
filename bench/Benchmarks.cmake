orv_bench(recorddb_bench DEPS storage PKG sqlite3)
orv_bench(gdi_bench DEPS pageobjects platform_gdi PKG cairo pixman-1)
orv_bench(page_bench DEPS pageobjects)
orv_bench(text_bench DEPS text)
