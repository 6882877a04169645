// productxml-batch LOCATION RUN COUNT PREFIX: runs one time-boxed product batch over the
// part numbers PREFIX-1 .. PREFIX-COUNT of the document at LOCATION (inside the import
// folder of $PORTALIX_HOME), as the kill test's victim.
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
    if (argc != 5) {
        std::cerr << "usage: productxml-batch LOCATION RUN COUNT PREFIX\n";
        return 2;
    }
    const std::string location = argv[1], run = argv[2], prefix = argv[4];
    const int count = std::atoi(argv[3]);
    try {
        auto import = platform::CreateObject("Pellion.ProductXML");
        std::vector<platform::Variant> numbers;
        for (int i = 1; i <= count; ++i)
            numbers.emplace_back(prefix + "-" + std::to_string(i));
        platform::Variant args[] = {platform::Variant(run + "/\\" + location), platform::Variant(true),
                                    platform::Variant(platform::SafeArray::vector(std::move(numbers))),
                                    platform::Variant(true)};
        import->invoke("insertProductsFromXML", args);
        return 0;
    } catch (const platform::Error& e) {
        std::cerr << e.description() << "\n";
        return 1;
    }
}
