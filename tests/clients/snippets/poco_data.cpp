// Poco Data's ODBC connector on the Unicode library. Text goes in and out as UTF-8 std::string.
// Build: g++ -std=c++17 -o poco_data poco_data.cpp -lPocoDataODBC -lPocoData -lPocoFoundation
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>
#include <Poco/String.h>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace Poco::Data::Keywords;
using Poco::Data::RecordSet;
using Poco::Data::Session;
using Poco::Data::Statement;

static void show(RecordSet& rows) {
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        for (std::size_t i = 0; i < rows.columnCount(); ++i) {
            std::cout << (i ? " | " : "")
                      << (rows.isNull(i, row) ? std::string("NULL") : Poco::trimRight(rows.value(i, row).convert<std::string>()));
        }
        std::cout << "\n";
    }
}

int main() {
    Poco::Data::ODBC::Connector::registerConnector();
    try {
        Session byDsn("ODBC", "DSN=" + std::string(std::getenv("QRN_DSN")));  // by data source
        Statement all(byDsn);
        all << "SELECT * FROM ROADS", now;
        RecordSet columns(all);
        for (std::size_t i = 0; i < columns.columnCount(); ++i) std::cout << (i ? " | " : "") << columns.columnName(i);
        std::cout << "\n";
        byDsn.close();

        Session db("ODBC", std::getenv("QRN_CONNECT"));  // by connection string
        Statement join(db);
        join << "SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC", now;
        RecordSet joined(join);
        show(joined);
        double lanes = 1;
        Statement select(db);
        select << "SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", use(lanes), now;
        RecordSet selected(select);
        show(selected);

        std::string city = "São Paulo 🗺", ring = "Łódź Ring";
        double newLanes = 1, moreLanes = 3.5;
        bool toll = false;
        Statement insert(db), update(db), erase(db);
        insert << "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", use(city), use(newLanes), use(toll);
        update << "UPDATE ROADS SET LANES = ? WHERE NAME = ?", use(moreLanes), use(city);
        erase << "DELETE FROM ROADS WHERE NAME = ?", use(ring);
        for (Statement* statement : {&insert, &update, &erase}) std::cout << statement->execute() << "\n";

        Statement last(db);
        last << "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId", now;
        RecordSet rows(last);
        show(rows);
        db.close();
    } catch (const Poco::Exception& error) {
        std::cerr << error.displayText() << "\n";
        return 1;
    }
    return 0;
}
