// The string table. Each entry holds the English and the German text of one id.
#include "tools/feldrix/Messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace feldrix {

namespace {

// One entry of the table: the same message in both languages, as pointers to string literals with
// static storage, so an entry never owns or frees its text. Both texts of an id must take the same
// printf arguments in the same order, because a caller formats whichever one LoadMessage returns
// with one argument list. For id 144, for instance, both take a string, a long and a string.
struct Texts {
    // Returned whenever CurrentLanguage is not German.
    const char* english;
    // Returned only when CurrentLanguage is German.
    const char* german;
};

// Gives the process its one string table. Every lookup goes through this call, so LoadMessage
// never reaches the map before it is built.
const std::map<int, Texts>& table()
{
    // A function-local static is built at the first call of table() and kept until the program
    // ends, and C++ runs that first construction once even when several threads call at the same
    // time. A global in another file may therefore load a message during its own construction,
    // whatever order the files are initialized in. The entries are listed in no key order;
    // std::map sorts them by id. If an id were listed twice, the initializer-list constructor
    // would keep its first entry and silently drop the later one.
    static const std::map<int, Texts> t{
        {101, {"&About Feldrix...", "&Info über Feldrix..."}},
        {102, {"Unable to load the child node having Group ID %s.\nEither the Parent catalog node with Group ID %s is not "
               "present in the catalog structure or has been defined after the child node with Group ID %s. Parent "
               "node should be defined before the child nodes in XML.",
               "Der Kindknoten mit der Gruppen-ID %s kann nicht geladen werden.\nDer Elternknoten mit der Gruppen-ID "
               "%s fehlt in der Katalogstruktur oder ist nach dem Kindknoten mit der Gruppen-ID %s definiert. "
               "Elternknoten müssen in der XML-Datei vor ihren Kindknoten stehen."}},
        {105, {"CreateInstance of Recordset failed.", "CreateInstance von Recordset fehlgeschlagen."}},
        {106, {"Insertion of CatalogNode failed.", "Einfügen des Katalogknotens fehlgeschlagen."}},
        {107, {"Unable to insert record PRODUCTCATEGORY where nodename is %s.",
               "Der PRODUCTCATEGORY-Satz mit dem Knotennamen %s kann nicht eingefügt werden."}},
        {108, {"CreateInstance of Traxis.Configuration failed.",
               "CreateInstance von Traxis.Configuration fehlgeschlagen."}},
        {109, {"Loading Traxserv config store failed.", "Laden des Traxserv-Konfigurationsspeichers fehlgeschlagen."}},
        {110, {"Error reading Corvbase DSN.", "Fehler beim Lesen des Corvbase-DSN."}},
        {111, {"Error reading Pellion DSN.", "Fehler beim Lesen des Pellion-DSN."}},
        {112, {"Creation instance of Connection failed.", "Erzeugen der Connection-Instanz fehlgeschlagen."}},
        {113, {"Connect to Pellion database failed.", "Verbindung zur Pellion-Datenbank fehlgeschlagen."}},
        {114, {"Connect to Corvbase database failed.", "Verbindung zur Corvbase-Datenbank fehlgeschlagen."}},
        {115, {"Catalog commit successful.", "Katalog erfolgreich festgeschrieben."}},
        {116, {"Could not complete commit transaction. Pellion connection not open.",
               "Festschreiben der Transaktion nicht möglich. Pellion-Verbindung nicht geöffnet."}},
        {117, {"Catalog commit failed.", "Festschreiben des Katalogs fehlgeschlagen."}},
        {118, {"Catalog rollback successful.", "Katalog erfolgreich zurückgesetzt."}},
        {119, {"Catalog rollback failed.", "Zurücksetzen des Katalogs fehlgeschlagen."}},
        {120, {"Could not complete rollback transaction. Pellion connection not open.",
               "Zurücksetzen der Transaktion nicht möglich. Pellion-Verbindung nicht geöffnet."}},
        {121, {"Connection could not be opened to database.", "Verbindung zur Datenbank konnte nicht geöffnet werden."}},
        {122, {"Getting DB column sizes for table %s failed.",
               "Lesen der Spaltengrößen der Tabelle %s fehlgeschlagen."}},
        {123, {"Getting DB column sizes for table %s failed.",
               "Lesen der Spaltengrößen der Tabelle %s fehlgeschlagen."}},
        {124, {"Execute of command %s failed.", "Ausführen des Befehls %s fehlgeschlagen."}},
        {125, {"T_NEW_CATALOG is illegal. Catalog already uploaded.",
               "T_NEW_CATALOG ist unzulässig. Katalog wurde bereits geladen."}},
        {126, {"Query '%s' is failed.", "Die Abfrage '%s' ist fehlgeschlagen."}},
        {127, {"Inserting ProductsByCategory failed for product ID %ld and catagoryID %ld. Group ID not available.",
               "Einfügen in ProductsByCategory für die Produkt-ID %ld und die Kategorie-ID %ld fehlgeschlagen. "
               "Gruppen-ID nicht vorhanden."}},
        {129, {"Inserting ProductsByCategory failed for partnumber %s. ProductID not found.",
               "Einfügen in ProductsByCategory für die Artikelnummer %s fehlgeschlagen. Produkt-ID nicht gefunden."}},
        {130, {"Insert failed for PRODUCTSBYCATEGORY for product ID = %ld and category id = %ld.",
               "Einfügen in PRODUCTSBYCATEGORY für Produkt-ID = %ld und Kategorie-ID = %ld fehlgeschlagen."}},
        {131, {"Delete failed for PRODUCTSBYCATEGORY for product ID = %ld and category id = %ld.",
               "Löschen aus PRODUCTSBYCATEGORY für Produkt-ID = %ld und Kategorie-ID = %ld fehlgeschlagen."}},
        {134, {"Catalog version is missing in the xml file.", "Die Katalogversion fehlt in der XML-Datei."}},
        {135, {"Suppplier ID (business partner name = %s, duns number = %s) not present in Business Partner table.",
               "Lieferanten-ID (Geschäftspartnername = %s, DUNS-Nummer = %s) nicht in der Geschäftspartnertabelle "
               "vorhanden."}},
        {136, {"Catalog already present in a different language.",
               "Der Katalog ist bereits in einer anderen Sprache vorhanden."}},
        {137, {"Catalog already uploaded by the supplier.", "Der Katalog wurde vom Lieferanten bereits geladen."}},
        {140, {"Insertion of Catalog failed.", "Einfügen des Katalogs fehlgeschlagen."}},
        {141, {"Insertion of Catalog by language failed.", "Einfügen des Katalogs nach Sprache fehlgeschlagen."}},
        {142, {"Insertion of Catalog by Business Partner failed.",
               "Einfügen des Katalogs nach Geschäftspartner fehlgeschlagen."}},
        {132, {"Out of Memory!", "Nicht genügend Speicher!"}},
        {133, {"%d:%d Error Code (%d) : %s", "%d:%d Fehlercode (%d) : %s"}},
        {167, {"Insertion of property:%s failed.", "Einfügen der Eigenschaft:%s fehlgeschlagen."}},
        {168, {"PROPERTY %s already mapped to the PropertyGroup.",
               "Die Eigenschaft %s ist der Eigenschaftsgruppe bereits zugeordnet."}},
        {171, {"Insertion of record into PROPSBYPROPGROUP table failed.",
               "Einfügen des Satzes in die Tabelle PROPSBYPROPGROUP fehlgeschlagen."}},
        {172, {"Feldrix is in progress. It may take several minutes. Please wait.",
               "Feldrix läuft. Dies kann einige Minuten dauern. Bitte warten."}},
        {173, {"Feldrix is in progress", "Feldrix läuft"}},
        {174, {"BMECatalog XML file validation is in progress. It may take several minutes. Please wait.",
               "Die BMECatalog-XML-Datei wird geprüft. Dies kann einige Minuten dauern. Bitte warten."}},
        {175, {"BMECatalog validation is in progress", "BMECatalog-Prüfung läuft"}},
        {176, {"The Upload file is either invalid or do not exist or not accessible!",
               "Die Ladedatei ist ungültig, existiert nicht oder ist nicht zugänglich!"}},
        {177, {"Invalid File", "Ungültige Datei"}},
        {178, {"BMECat Command Line Help", "BMECat-Befehlszeilenhilfe"}},
        {179, {"The Upload file is either invalid or do not exist or not accessible!",
               "Die Ladedatei ist ungültig, existiert nicht oder ist nicht zugänglich!"}},
        {180, {"The XSD file is either invalid or do not exist or not accessible!",
               "Die XSD-Datei ist ungültig, existiert nicht oder ist nicht zugänglich!"}},
        {181, {"STARTED", "GESTARTET"}},
        {182, {"BMECat upload file : %s", "BMECat-Ladedatei : %s"}},
        {183, {"%s file not found.", "Datei %s nicht gefunden."}},
        {184, {"XSD Schema file not found!", "XSD-Schemadatei nicht gefunden!"}},
        {185, {"Error", "Fehler"}},
        {186, {"Cannot validate the xml file.", "Die XML-Datei kann nicht geprüft werden."}},
        {187, {"No Valid XSD file is given, skipping file validation.",
               "Keine gültige XSD-Datei angegeben, die Prüfung der Datei entfällt."}},
        {188, {"Feldrix is completed. Do you want to open the log file?",
               "Feldrix ist beendet. Möchten Sie die Protokolldatei öffnen?"}},
        {189, {"Feldrix", "Feldrix"}},
        {190, {"Feldrix is completed with errors.", "Feldrix ist mit Fehlern beendet."}},
        {191, {"END", "ENDE"}},
        {192, {"Validating using the file %s.", "Prüfung mit der Datei %s."}},
        {193, {"Cannot instantiate SAXXMLReader40.", "SAXXMLReader40 kann nicht erzeugt werden."}},
        {194, {"Error in validaing xml file.", "Fehler beim Prüfen der XML-Datei."}},
        {195, {"Validating the xml file failed.", "Die Prüfung der XML-Datei ist fehlgeschlagen."}},
        {196, {"The xml file is validated.", "Die XML-Datei ist geprüft."}},
        {197, {"CreateInstance of SAXXMLReader failed.", "CreateInstance von SAXXMLReader fehlgeschlagen."}},
        {198, {"Error while initializing the database.", "Fehler beim Initialisieren der Datenbank."}},
        {199, {"Elapsed time : %2.3f seconds.", "Verstrichene Zeit : %2.3f Sekunden."}},
        {200, {"Feldrix", "Feldrix"}},
        {201, {"BMECatalog verify is completed. Do you want to open the log file?",
               "Die BMECatalog-Prüfung ist beendet. Möchten Sie die Protokolldatei öffnen?"}},
        {202, {"Property Group: %s already present for supplier: %s.",
               "Eigenschaftsgruppe: %s ist für den Lieferanten: %s bereits vorhanden."}},
        {204, {"Insertion of propertygroup: %s failed.", "Einfügen der Eigenschaftsgruppe: %s fehlgeschlagen."}},
        {205, {"Cannot create ContentHandler (CBMECatContentHandler) object. E_OUTOFMEMORY",
               "ContentHandler-Objekt (CBMECatContentHandler) kann nicht erzeugt werden. E_OUTOFMEMORY"}},
        {206, {"BMECat Upload File :", "BMECat-Ladedatei :"}},
        {207, {"Schema XSD File :", "XSD-Schemadatei :"}},
        {208, {"Log File :", "Protokolldatei :"}},
        {209, {"Log Details :", "Protokolldetails :"}},
        {210, {"Append to existing log file", "An bestehende Protokolldatei anhängen"}},
        {211, {"Upload", "Laden"}},
        {212, {"Cancel", "Abbrechen"}},
        {213, {"Validate", "Prüfen"}},
        {214, {"Help", "Hilfe"}},
        {215, {"Errors", "Fehler"}},
        {216, {"Errors and Warnings", "Fehler und Warnungen"}},
        {217, {"Errors, Warnings and Info", "Fehler, Warnungen und Informationen"}},
        {218, {"Feldrix", "Feldrix"}},
        {219, {"ERROR", "FEHLER"}},
        {220, {"WARNING", "WARNUNG"}},
        {221, {"INFO", "INFO"}},
        {222, {"Help file not found. Do you want to choose the file?",
               "Hilfedatei nicht gefunden. Möchten Sie die Datei auswählen?"}},
        {223, {"Choose File", "Datei auswählen"}},
        {224, {"Feldrix is completed.", "Feldrix ist beendet."}},
        {225, {"BME validate is completed.", "Die BME-Prüfung ist beendet."}},
        {230, {"PROPERTY %s already present.", "Die Eigenschaft %s ist bereits vorhanden."}},
        {231, {"There were one or more errors in validating XML.",
               "Bei der Prüfung der XML-Datei sind Fehler aufgetreten."}},
        {234, {"No icon is available in the Table Pellion ICON", "In der Pellion-Tabelle ICON ist kein Symbol vorhanden"}},
        {143, {"Error in allocating memory for CBMECatArticlePriceDetails.",
               "Fehler beim Reservieren von Speicher für CBMECatArticlePriceDetails."}},
        {144, {"The Product '%s' already exist in the catalog '%ld' for the Supplier '%s'.",
               "Das Produkt '%s' existiert bereits im Katalog '%ld' für den Lieferanten '%s'."}},
        {145, {"Unable to insert Product %s.", "Das Produkt %s kann nicht eingefügt werden."}},
        {1018, {"Incorrect date format for effective date for article %s .Date format should be YYYY-MM-DD and "
                "separators could be either of these (-./)",
                "Falsches Datumsformat für das Gültigkeitsdatum des Artikels %s .Das Datumsformat muss JJJJ-MM-TT "
                "sein, Trennzeichen können (-./) sein"}},
        {1019, {"Incorrect date format for expiry date for article %s .Date format should be YYYY-MM-DD and "
                "separators could be either of these (-./)",
                "Falsches Datumsformat für das Ablaufdatum des Artikels %s .Das Datumsformat muss JJJJ-MM-TT sein, "
                "Trennzeichen können (-./) sein"}},
        {1020, {"Unable to insert Commodity code %s for product %s. Commodity code not found in Pellion Database.",
                "Der Warencode %s für das Produkt %s kann nicht eingefügt werden. Der Warencode fehlt in der "
                "Pellion-Datenbank."}},
        {150, {"Product delete cannot happen in the T_NEW_CATALOG. Skipping the delete of product %s.",
               "Im T_NEW_CATALOG kann kein Produkt gelöscht werden. Das Löschen des Produkts %s wird übersprungen."}},
        {151, {"Product %s is not able to delete. It may be in use.",
               "Das Produkt %s kann nicht gelöscht werden. Es wird möglicherweise verwendet."}},
        {152, {"Product %s is not able to delete. It is not found.",
               "Das Produkt %s kann nicht gelöscht werden. Es wurde nicht gefunden."}},
        {154, {"Invalid pointer for InsertUnitCode.", "Ungültiger Zeiger für InsertUnitCode."}},
        {155, {"Insert failed in UNIT for UNITCODE %s.", "Einfügen in UNIT für UNITCODE %s fehlgeschlagen."}},
        {160, {"Inserting in ALTERNATIVEPRODUCT for ORIGINALPRODUCT %d and ALTERNATIVEPRODUCT %d.",
               "Einfügen in ALTERNATIVEPRODUCT für ORIGINALPRODUCT %d und ALTERNATIVEPRODUCT %d."}},
        {161, {"GetalternativeProductIDfromDB failed for partnumber %s.",
               "GetalternativeProductIDfromDB für die Teilenummer %s fehlgeschlagen."}},
        {162, {"Inserting in MANUFACTURER for MANUFACTURERNAME %s is failed.",
               "Einfügen in MANUFACTURER für MANUFACTURERNAME %s fehlgeschlagen."}},
        {163, {"Unable to delete the record where product id is %ld in table PRODUCTPROPVALUE.",
               "Der Satz mit der Produkt-ID %ld in der Tabelle PRODUCTPROPVALUE kann nicht gelöscht werden."}},
        {164, {"Unable to delete the record where product id is %ld in table ALTERNATIVEPRODUCTS.",
               "Der Satz mit der Produkt-ID %ld in der Tabelle ALTERNATIVEPRODUCTS kann nicht gelöscht werden."}},
        {165, {"Unable to delete the record where product id is %ld in table CATALOGPRODUCTPRICE.",
               "Der Satz mit der Produkt-ID %ld in der Tabelle CATALOGPRODUCTPRICE kann nicht gelöscht werden."}},
        {166, {"Unable to delete the record where product id is %ld in table PRODUCTSBYCATEGORY.",
               "Der Satz mit der Produkt-ID %ld in der Tabelle PRODUCTSBYCATEGORY kann nicht gelöscht werden."}},
        {229, {"Unable to delete the record where PRODUCTID is %ld in table PRODUCTSBYCATEGORY.",
               "Der Satz mit PRODUCTID %ld in der Tabelle PRODUCTSBYCATEGORY kann nicht gelöscht werden."}},
        // Article updates, prices and feature values.
        {138, {"Currency %s is not available.", "Die Währung %s ist nicht verfügbar."}},
        {146, {"Product update cannot happen in the T_NEW_CATALOG. Skipping the update the product %s",
               "Im T_NEW_CATALOG kann kein Produkt geändert werden. Die Änderung des Produkts %s wird übersprungen"}},
        {147, {"Product %s not present. Unable to update.",
               "Das Produkt %s ist nicht vorhanden. Es kann nicht geändert werden."}},
        {148, {"Product  %s is not found. Cannot update.",
               "Das Produkt  %s wurde nicht gefunden. Es kann nicht geändert werden."}},
        {149, {"Product %s is not found. Cannot update.",
               "Das Produkt %s wurde nicht gefunden. Es kann nicht geändert werden."}},
        {153, {"Expiry date is early than the effective date for article %s.",
               "Das Ablaufdatum liegt vor dem Gültigkeitsdatum für den Artikel %s."}},
        {158, {"Insert failed for PRODUCTPROPVALUE for product id %ld.",
               "Einfügen in PRODUCTPROPVALUE für die Produkt-ID %ld fehlgeschlagen."}},
        {159, {"Update failed for PRODUCT for properyGroupID %d and product id %d",
               "Ändern von PRODUCT für die Eigenschaftsgruppe %d und die Produkt-ID %d fehlgeschlagen"}},
        {226, {"Insertion of PropertyEnum is failed for property : %ld",
               "Einfügen in PropertyEnum für die Eigenschaft %ld fehlgeschlagen"}},
        {232, {"Product %s cannot be updated. Error message %s.",
               "Das Produkt %s kann nicht geändert werden. Fehlermeldung %s."}},
        {1021, {"Incorrect Tax Format", "Falsches Steuerformat"}},
        // An ARTICLE whose mode is none of new, update and delete; a price row the database refused.
        {1022, {"Article %s has the unknown mode '%s'. Skipping the article.",
                "Der Artikel %s hat den unbekannten Modus '%s'. Der Artikel wird übersprungen."}},
        {1023, {"Insert failed in CATALOGPRODUCTPRICE for product id %ld: %s",
                "Einfügen in CATALOGPRODUCTPRICE für die Produkt-ID %ld fehlgeschlagen: %s"}},
        // Values the loader refuses, documents that are no catalog, and the end of a run that
        // committed although some of its lines were errors.
        {1024, {"Article %s: the value '%s' of <%s> is not a number the catalog can hold. Write a plain decimal "
                "number such as 12.50.",
                "Artikel %s: der Wert '%s' in <%s> ist keine Zahl, die der Katalog aufnehmen kann. Erwartet wird "
                "eine einfache Dezimalzahl wie 12.50."}},
        {1025, {"Article %s: the value '%s' of <%s> is negative; it must be zero or more.",
                "Artikel %s: der Wert '%s' in <%s> ist negativ; er muss null oder größer sein."}},
        {1026, {"Article %s appears more than once in the file. Only its first ARTICLE is loaded; this one is "
                "skipped.",
                "Der Artikel %s kommt mehrmals in der Datei vor. Nur sein erstes ARTICLE wird geladen; dieses wird "
                "übersprungen."}},
        {1027, {"The file is no BMEcat catalog: its root element is <%s>, not <BMECAT>. Nothing was loaded.",
                "Die Datei ist kein BMEcat-Katalog: ihr Wurzelelement ist <%s>, nicht <BMECAT>. Nichts wurde "
                "geladen."}},
        {1028, {"The file has no T_NEW_CATALOG, T_UPDATE_PRODUCTS or T_UPDATE_PRICES element. Nothing was loaded.",
                "Die Datei enthält kein Element T_NEW_CATALOG, T_UPDATE_PRODUCTS oder T_UPDATE_PRICES. Nichts wurde "
                "geladen."}},
        {1029, {"Feldrix is completed with %d errors. The catalog was committed without what the errors name.",
                "Feldrix ist mit %d Fehlern beendet. Der Katalog wurde ohne das festgeschrieben, was die Fehler "
                "nennen."}},
        {1030, {"Feldrix is completed with %d errors. Do you want to open the log file?",
                "Feldrix ist mit %d Fehlern beendet. Möchten Sie die Protokolldatei öffnen?"}},
        {1031, {"Completed with %d errors.", "Mit %d Fehlern beendet."}},
        // A command line or a start that cannot lead to a run, said so that the user can mend it.
        {1032, {"The %s database could not be opened (%s): %s. Make it with \"portalix-db create %s\" and "
                "\"portalix-db seed %s\" and the same connection string, or name the right one in "
                "config/QxServer.ini, section [CONNECTIONS].",
                "Die %s-Datenbank konnte nicht geöffnet werden (%s): %s. Legen Sie sie mit \"portalix-db create "
                "%s\" und \"portalix-db seed %s\" und derselben Verbindungszeichenfolge an, oder nennen Sie die "
                "richtige in config/QxServer.ini, Abschnitt [CONNECTIONS]."}},
        {1033, {"The BMEcat file %s cannot be read: %s.", "Die BMEcat-Datei %s kann nicht gelesen werden: %s."}},
        {1034, {"Unknown switch '%s'.", "Unbekannter Schalter '%s'."}},
        {1035, {"The switch %s needs a value.", "Der Schalter %s braucht einen Wert."}},
        {1036, {"The log option (/lo) must be 0, 1 or 2, not '%s'.",
                "Die Protokollstufe (/lo) muss 0, 1 oder 2 sein, nicht '%s'."}},
        {1037, {"The protocol file %s cannot be written: %s. Nothing was loaded.",
                "Die Protokolldatei %s kann nicht geschrieben werden: %s. Nichts wurde geladen."}},
        {1038, {"No BMEcat file is named (/f).", "Es ist keine BMEcat-Datei angegeben (/f)."}},
        // Two prices of one tier: the later one in the file is the one buyers see.
        {1039, {"Article %s has two prices in %s from quantity %s%s: the later one in the file (%s) is loaded, "
                "the earlier one (%s) is not.",
                "Der Artikel %s hat zwei Preise in %s ab der Menge %s%s: der spätere in der Datei (%s) wird "
                "geladen, der frühere (%s) nicht."}},
        {1040, {" for territory %s", " für das Gebiet %s"}},
        {1041, {"Another load holds the catalog database; this load waited for it in vain and loaded nothing. "
                "Run it again when the other load has ended.",
                "Ein anderer Ladevorgang hält die Katalogdatenbank; dieser Ladevorgang hat vergeblich darauf "
                "gewartet und nichts geladen. Starten Sie ihn erneut, wenn der andere beendet ist."}},
        // A file that holds no complete document, said as the user sees the file.
        {1042, {"The file is empty.", "Die Datei ist leer."}},
        {1043, {"The file is no XML document: it does not begin with an XML element.",
                "Die Datei ist kein XML-Dokument: sie beginnt nicht mit einem XML-Element."}},
        {1044, {"The file ends early, at line %d: the document in it is not complete.",
                "Die Datei endet vorzeitig, in Zeile %d: das Dokument darin ist nicht vollständig."}},
        // An ARTICLE named by its place in the file, where its number cannot name it.
        {1045, {"The ARTICLE at line %d ('%s') has no SUPPLIER_AID. An article without the supplier's article "
                "number cannot be loaded.",
                "Der ARTICLE in Zeile %d ('%s') hat keine SUPPLIER_AID. Ein Artikel ohne die Artikelnummer des "
                "Lieferanten kann nicht geladen werden."}},
        {1046, {"Article %s (line %d): %s", "Artikel %s (Zeile %d): %s"}},
        {1047, {"The ARTICLE at line %d: %s", "Der ARTICLE in Zeile %d: %s"}},
        // A database that opens but is not ready for a load.
        {1048, {"The %s database (%s) cannot be used: the %s tables are missing: run \"portalix-db create %s\" and "
                "\"portalix-db seed %s\" with the same connection string, or name the right one in "
                "config/QxServer.ini, section [CONNECTIONS].",
                "Die %s-Datenbank (%s) kann nicht verwendet werden: die %s-Tabellen fehlen: führen Sie "
                "\"portalix-db create %s\" und \"portalix-db seed %s\" mit derselben Verbindungszeichenfolge aus, "
                "oder nennen Sie die richtige in config/QxServer.ini, Abschnitt [CONNECTIONS]."}},
        {1049, {"The %s database (%s) cannot be used: it is not seeded (the table %s is empty): run "
                "\"portalix-db seed %s\" with the same connection string.",
                "Die %s-Datenbank (%s) kann nicht verwendet werden: sie ist nicht befüllt (die Tabelle %s ist "
                "leer): führen Sie \"portalix-db seed %s\" mit derselben Verbindungszeichenfolge aus."}},
        {1050, {"The catalog database ended the upload's transaction by itself: the load stops, and nothing of it "
                "is loaded.",
                "Die Katalogdatenbank hat die Transaktion des Ladens von sich aus beendet: das Laden endet, und "
                "nichts davon wird geladen."}},
        // The end of a run that loaded nothing (an upload) or whose check failed (Validate).
        {1051, {"Feldrix has failed. Nothing was loaded.", "Feldrix ist fehlgeschlagen. Nichts wurde geladen."}},
        {1052, {"Feldrix has failed. Nothing was loaded. Do you want to open the log file?",
                "Feldrix ist fehlgeschlagen. Nichts wurde geladen. Möchten Sie die Protokolldatei öffnen?"}},
        {1053, {"BMECatalog verify has failed. Do you want to open the log file?",
                "Die BMECatalog-Prüfung ist fehlgeschlagen. Möchten Sie die Protokolldatei öffnen?"}},
        {240, {"sections", "Abschnitte"}},
        {241, {"articles", "Artikel"}},
        {242, {"group assignments", "Gruppenzuordnungen"}},
        {243, {"The log file %s could not be opened: no viewer could be started.",
               "Die Protokolldatei %s konnte nicht geöffnet werden: kein Anzeigeprogramm startbar."}},
        {233, {"The string '%s' in the tag <%s> is greater than the allowed size. The allowed size for this tag is %d.",
               "Der Text '%s' im Element <%s> ist länger als erlaubt. Die erlaubte Länge für dieses Element ist %d."}},
    };
    // Returned by reference, so every caller reads the same map and never a copy.
    return t;
}

// Holds the language of the process, shared through this one reference by CurrentLanguage,
// SetLanguage and UseUserLanguage. An empty optional means no choice has been made yet.
std::optional<Language>& chosen()
{
    // Built at the first call of chosen() and empty until a language is stored. Nothing in this
    // file empties it again, so once set it changes only through SetLanguage or UseUserLanguage.
    static std::optional<Language> language;
    return language;
}

// Reads the language from the process environment on every call. It caches nothing; caching is
// left to chosen().
Language fromEnvironment()
{
    // The first of these that is set decides, as for the C library's message catalogues.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // getenv returns null for a variable that is not set, and the test below treats a set but
        // empty value the same way, so the walk goes on to the next name. Example: LC_ALL empty,
        // LC_MESSAGES unset and LANG set to de_AT.UTF-8 gives German, taken from LANG.
        const char* v = std::getenv(name);
        // Only the first two characters count, compared case-sensitively: de, de_DE.UTF-8 and
        // de_CH give German, while DE, C, POSIX and en_US give English. A one-character value such
        // as d gives English, because strncmp reaches its terminating zero and finds it unequal to
        // e. The first non-empty variable decides even when it means English: LC_ALL=C together
        // with LANG=de_DE gives English.
        if (v && *v)
            return std::strncmp(v, "de", 2) == 0 ? Language::German : Language::English;
    }
    // Reached when none of the three variables is set or all are empty.
    return Language::English;
}

}  // namespace

// Returns the language that LoadMessage picks texts in. The environment is read once, at the first
// call made before any language was chosen; later changes to it are seen only after
// UseUserLanguage.
Language CurrentLanguage()
{
    // An empty optional converts to false, so only a first call with no earlier SetLanguage or
    // UseUserLanguage reads the environment.
    if (!chosen())
        chosen() = fromEnvironment();
    // Dereferencing is sound here, because the branch above fills the optional whenever it is
    // empty.
    return *chosen();
}

// Stores the given language over any earlier choice or environment result. Later CurrentLanguage
// calls return it without reading the environment, whatever the variables say.
void SetLanguage(Language language) { chosen() = language; }

// Reads the environment again at once and stores the result, dropping any earlier SetLanguage.
// Unlike the lazy path in CurrentLanguage, this also picks up variables changed since the first
// read.
void UseUserLanguage() { chosen() = fromEnvironment(); }

// Returns the text of an id in the current language, as a copy the caller owns. The text is a
// printf format and may still hold conversions for FormatMessage or LogId to fill.
std::string LoadMessage(int id)
{
    // find and end are both called on table(), which names the same static map each time, so the
    // comparison below is between iterators of one container.
    auto it = table().find(id);
    // An id absent from the table gives an empty string, not an error. Used as a format, it yields
    // an empty message: LogId with such an id writes a protocol line with the time stamp and level
    // label and nothing after the colon.
    if (it == table().end())
        return {};
    // Any language but German gets the English text. The const char* is copied into the returned
    // std::string.
    return CurrentLanguage() == Language::German ? it->second.german : it->second.english;
}

// Formats a printf format with an argument list in two passes: the first only measures, and the
// second writes into a string of exactly that size, so no fixed buffer can cut the text short. The
// caller owns args; it starts the list with va_start and ends it with va_end after this returns,
// as Log, LogId and FormatMessage do.
std::string FormatMessageV(const char* format, va_list args)
{
    // A va_list that vsnprintf has read through cannot be read again. The measuring pass therefore
    // runs on a copy, which leaves args at its start for the writing pass.
    va_list copy;
    va_copy(copy, args);
    // With a null buffer and a size of 0, vsnprintf writes nothing and returns the length the
    // result would have, without its terminating zero. It returns a negative value when the format
    // cannot be converted.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    // Each va_copy needs its own va_end in the same function.
    va_end(copy);
    std::string out;
    // A negative n and an n of 0 both return an empty string. The second pass is then skipped, so
    // args is never read here.
    if (n > 0) {
        // vsnprintf always writes a terminating zero within the size it is given and counts that
        // zero in the size, so n characters need a buffer of n + 1. Example: "%d:%d Error Code
        // (%d) : %s" with 3, 7, 5 and "x" gives n = 22, a buffer of 23 and the text 3:7 Error Code
        // (5) : x.
        out.resize(static_cast<size_t>(n) + 1);
        // Writes through data(), which addresses the string's contiguous characters. This pass
        // consumes args itself.
        std::vsnprintf(out.data(), out.size(), format, args);
        // Drops the terminating zero that vsnprintf wrote, so size() is the text's length, 22 in
        // the example above.
        out.resize(static_cast<size_t>(n));
    }
    return out;
}

// The variadic form, for callers that hold the arguments themselves, such as the time stamp that
// CUploadLog::write builds.
std::string FormatMessage(const char* format, ...)
{
    va_list args;
    // va_start names the last fixed parameter, format. Its va_end must follow in this same
    // function, after FormatMessageV has used the list.
    va_start(args, format);
    std::string out = FormatMessageV(format, args);
    va_end(args);
    return out;
}

}  // namespace feldrix
