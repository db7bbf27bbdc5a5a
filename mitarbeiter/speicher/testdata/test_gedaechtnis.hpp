#pragma once

// Test helpers of the memory's upkeep: a topic of conversation 1 with two
// threads, each holding one memory whose evidence message is assigned to it.

#include <string>

#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter::test {

// Two threads of conversation 1, each with one memory whose evidence is assigned to it.
struct Faeden : Ablage {
    std::int64_t m1 = 0, m2 = 0;
    Faeden() {
        m1 = *nachricht_einfuegen(db, "nutzer", "Budget 100.", 1);
        m2 = *nachricht_einfuegen(db, "nutzer", "Reise nach Rom.", 2);
        sql("INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget'),"
            "(2,1,'Reise');"
            "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
            "VALUES(1,1,1,'budget',1),(2,1,2,'reise',2);"
            "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
            "VALUES(1,1,1,'100'," +
            std::to_string(m1) + ",'Budget 100','Nutzer',1),(2,2,1,'Rom'," + std::to_string(m2) +
            ",'Rom','Nutzer',2);"
            "INSERT INTO gedaechtnis_zuordnung VALUES(" +
            std::to_string(m1) + ",1,0.9),(" + std::to_string(m2) + ",2,0.8);");
    }
    std::int64_t revision() { return *kontext::gedaechtnis_revision_lesen(db.verbindung); }
    kontext::Ergebnis<void> pflegen(const kontext::Befehl& befehl) {
        return kontext::gedaechtnis_pflegen(db.verbindung, 1, revision(), befehl, ordner.pfad());
    }
    // Titles, memory threads, assignments and aliases of the topic.
    std::string struktur() {
        return text(
                   "SELECT group_concat(id||':'||titel,' ') FROM (SELECT * FROM "
                   "gedaechtnis_faeden ORDER BY id)") +
               "|" +
               text(
                   "SELECT group_concat(id||'>'||faden,' ') FROM (SELECT * FROM "
                   "gedaechtnis_erinnerungen ORDER BY id)") +
               "|" +
               text(
                   "SELECT coalesce(group_concat(nachricht||'>'||faden||'@'||sicherheit,' '),'') "
                   "FROM (SELECT * FROM gedaechtnis_zuordnung ORDER BY nachricht,faden)") +
               "|" +
               text(
                   "SELECT coalesce(group_concat(quelle||'>'||ziel,' '),'') FROM "
                   "gedaechtnis_faden_alias");
    }
};

}  // namespace kelvo::mitarbeiter::test
