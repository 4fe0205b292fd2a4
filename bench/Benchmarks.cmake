orv_bench(recorddb_bench DEPS storage PKG sqlite3)
