#pragma once

// Which schema language a text is read in. Base is the default and the language the server's
// schemas have always used. Extended is a superset for schemas written for other servers: `#`
// comments, `double`, decimal `integer(N)`, `binary` as another name for `bytes`, maps `*Type(key)`,
// type blocks at any depth and after fields, and type names resolved from the innermost scope out.
// A message that uses none of the extensions has the same encoding in both.
enum class SpSchemaDialect { Base, Extended };
