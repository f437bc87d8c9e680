// The dataset providers. Their contents come with the operations that use
// them; until then each opens empty with its fields.

#include "ServerContext.h"
#include "rpc/RpcChannel.h"

namespace harkel::server {

namespace {

// Registers five named dataset providers with the dispatcher, each built by emptyWith from a list
// of FieldDef entries. A FieldDef gives a field's name, type word and size; only the string fields
// here carry a nonzero size. When called, a provider ignores its session, context and request
// arguments. It copies its field list into a fresh RpcDataset and returns that as JSON, so every
// call yields the same fields and nothing else.
struct FieldDef {
    const char *name;
    const char *type;
    qint64 size;
};

// The list is moved into the lambda's capture, so it lives as long as the provider. The char
// pointers stay valid because each call site passes string literals.
DatasetProvider emptyWith(std::vector<FieldDef> fields)
{
    return [fields = std::move(fields)](Session &, ServerContext &, const rpc::RpcJson &) {
        rpc::RpcDataset dataset;
        for (const FieldDef &f : fields)
            dataset.fields.push_back({QString::fromLatin1(f.name), QString::fromLatin1(f.type), f.size});
        return dataset.toJson();
    };
}

} // namespace

// Each call binds one provider name to its own column list; the fields appear in the dataset in
// the order they are listed.
void registerDatasetProviders(Dispatcher &dispatcher)
{
    dispatcher.setDatasetProvider(QStringLiteral("dspDoc"), emptyWith({{"SerialID", "integer", 0},
                                                                       {"DocNo", "string", 20},
                                                                       {"DocDate", "string", 10},
                                                                       {"Description", "string", 255},
                                                                       {"State", "integer", 0}}));
    dispatcher.setDatasetProvider(
        QStringLiteral("dspRep"),
        emptyWith(
            {{"Code", "string", 50}, {"Title", "string", 255}, {"Debit", "currency", 0}, {"Credit", "currency", 0}}));
    dispatcher.setDatasetProvider(
        QStringLiteral("dspRepFilter"),
        emptyWith({{"FieldName", "string", 50}, {"Caption", "string", 255}, {"Value", "string", 255}}));
    dispatcher.setDatasetProvider(QStringLiteral("dspLog"), emptyWith({{"LogID", "largeint", 0},
                                                                       {"LogDate", "datetime", 0},
                                                                       {"UserName", "string", 50},
                                                                       {"IP", "string", 45},
                                                                       {"DocType", "string", 50},
                                                                       {"SerialID", "string", 20},
                                                                       {"CodeTypeID", "string", 20},
                                                                       {"Num", "string", 50},
                                                                       {"Action", "string", 50},
                                                                       {"Description", "memo", 0}}));
    dispatcher.setDatasetProvider(
        QStringLiteral("dspTable4Export"),
        emptyWith({{"TableName", "string", 128}, {"FieldName", "string", 128}, {"Caption", "string", 255}}));
}

} // namespace harkel::server
