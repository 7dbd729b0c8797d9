#pragma once

#include <QLatin1StringView>

// The XML layout the export writes and the import reads back unchanged:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!-- SMExport 4.40 -->                         the generator label
//   <table name="LinkCheck">
//     <columns>
//       <column name="Name" title="Name" type="text" size="32"/>
//       <column name="URL" title="Your Link Found At..." type="text" size="128"/>
//       <column name="Added" title="Added" type="date"/>
//       <column name="ImageIndex" title="ImageIndex" type="integer"/>
//       <column name="Notes" title="Notes" type="memo"/>
//       ...                                        one per exported column, in order
//     </columns>
//     <row>
//       <value>Example</value>                     one per column, in the order of <columns>
//       <value/>                                   an empty or missing value
//       ...
//     </row>
//     ...
//   </table>
//
// Values are text as ExportValues writes it (dates M/D/YYYY). A carriage return is written as
// &#13; so that a parser's line-end normalisation keeps it; other control characters, which
// XML 1.0 cannot hold, are left out. The import takes a column's title from `title`, and
// also matches `name`.
namespace PellwickXml {
inline constexpr QLatin1StringView Table{"table"};
inline constexpr QLatin1StringView Columns{"columns"};
inline constexpr QLatin1StringView Column{"column"};
inline constexpr QLatin1StringView Row{"row"};
inline constexpr QLatin1StringView Value{"value"};
inline constexpr QLatin1StringView NameAttribute{"name"};
inline constexpr QLatin1StringView TitleAttribute{"title"};
inline constexpr QLatin1StringView TypeAttribute{"type"};
inline constexpr QLatin1StringView SizeAttribute{"size"};
} // namespace PellwickXml
