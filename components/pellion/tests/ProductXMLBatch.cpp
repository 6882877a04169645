// productxml-batch LOCATION RUN COUNT PREFIX [prices]: runs one time-boxed product batch
// (or, with "prices", one price import) over the part numbers PREFIX-1 .. PREFIX-COUNT of
// the document at LOCATION (inside the import folder of $PORTALIX_HOME), in a process of
// its own: the victim of the kill test and one side of the concurrency tests.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

int main(int argc, char** argv)
{
    const bool prices = argc == 6 && std::string(argv[5]) == "prices";
    if (argc != 5 && !prices) {
        std::cerr << "usage: productxml-batch LOCATION RUN COUNT PREFIX [prices]\n";
        return 2;
    }
    const std::string location = argv[1], run = argv[2], prefix = argv[4];
    const int count = std::atoi(argv[3]);
    try {
        std::vector<platform::Variant> numbers;
        for (int i = 1; i <= count; ++i)
            numbers.emplace_back(prefix + "-" + std::to_string(i));
        platform::Variant text(run + "/\\" + location);
        platform::Variant array(platform::SafeArray::vector(std::move(numbers)));
        if (prices) {
            platform::Variant args[] = {text, platform::Variant(true), array};
            platform::CreateObject("Pellion.PriceXML")->invoke("UpdateInsertPricesFromXML", args);
        } else {
            platform::Variant args[] = {text, platform::Variant(true), array, platform::Variant(true)};
            platform::CreateObject("Pellion.ProductXML")->invoke("insertProductsFromXML", args);
        }
        return 0;
    } catch (const platform::Error& e) {
        std::cerr << e.description() << "\n";
        return 1;
    }
}
