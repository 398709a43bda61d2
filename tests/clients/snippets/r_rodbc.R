# R's RODBC. Autocommit stays on here (odbcSetAutoCommit(db, FALSE) with odbcEndTran works too, with
# the Unicode library). Text comes as UTF-8 strings.
library(RODBC)
show <- function(frame) for (i in seq_len(nrow(frame)))
  cat(paste(ifelse(is.na(frame[i, ]), "NULL", trimws(format(frame[i, ]), "right")), collapse = " | "), "\n", sep = "")

db <- odbcConnect(Sys.getenv("QRN_DSN"))                            # by data source
cat(paste(sort(sqlTables(db)$TABLE_NAME), collapse = " | "), "\n", sep = "")
cat(paste(sqlColumns(db, "ROADS")$COLUMN_NAME, collapse = " | "), "\n", sep = "")
odbcClose(db)

db <- odbcDriverConnect(Sys.getenv("QRN_CONNECT"))                  # by connection string
show(sqlQuery(db, paste("SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R",
                        "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC"), stringsAsFactors = FALSE))
# RODBC binds parameters in sqlSave (INSERT; it names every column, and FeatureId is not written)
# and sqlUpdate (UPDATE ... WHERE the index column = ?).
sqlSave(db, data.frame(FeatureId = 0, NAME = "Café Lane", LANES = 1, TOLL = 0), "ROADS", append = TRUE, rownames = FALSE,
        fast = TRUE)
sqlUpdate(db, data.frame(NAME = "Café Lane", LANES = 3), "ROADS", index = "NAME", fast = TRUE)
invisible(sqlQuery(db, "DELETE FROM ROADS WHERE NAME = 'Łódź Ring'"))
show(sqlQuery(db, "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId", stringsAsFactors = FALSE))
odbcClose(db)
