/*
 * Runs one command-line request against the passport file. run_cli parses the arguments, answers
 * help itself and changes into each listed directory in turn, then hands the command to a Session.
 * The Session opens the passport file, dispatches to a handler for the command kind and closes the
 * file afterwards, so every handler works on the open table. Handlers convert user text from UTF-8
 * to CP1251 before calling the app layer, and convert messages back for the terminal. Results go
 * to the output stream and diagnostics to the error stream; the return value is an exit code for
 * ok, error or not found.
 */
#include "tools/cli.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/import_file.h"
#include "app/passport_browse.h"
#include "app/passport_export.h"
#include "app/passport_file.h"
#include "app/passport_import.h"
#include "app/passport_search.h"
#include "platform/cp1251.h"
#include "platform/error_codes.h"
#include "textfile/text_file.h"
#include "tools/cli_args.h"
#include "tools/row_output.h"
#include "tools/terminal_ui.h"

namespace orvel::tools {
namespace {

class Session {
 public:
  Session(std::ostream& out, std::ostream& err, bool err_is_terminal)
      : out_(out), err_(err), err_is_terminal_(err_is_terminal) {}

  // If opening fails, nothing is dispatched and no release is attempted. A failure on closing
  // turns any status, even success or not found, into an error.
  int run(const CliCommand& command) {
    StderrReporter reporter(err_);
    if (!passports_.use(reporter)) return kExitError;
    int status = dispatch(command);
    if (int rc = passports_.release(); rc != kNoError) {
      fail("closing " + passports_.message_name(), rc);
      status = kExitError;
    }
    return status;
  }

 private:
  int dispatch(const CliCommand& command) {
    switch (command.kind) {
      case CommandKind::kCount:
        return count();
      case CommandKind::kSearch:
        return search(command);
      case CommandKind::kShow:
        return show(command);
      case CommandKind::kBrowse:
        return browse(command);
      case CommandKind::kImport:
        return import(command.text, command.batch);
      case CommandKind::kExport:
        return export_to(command.text);
      // run_cli answers help before a session exists, so this case only falls through to success.
      case CommandKind::kHelp:
        break;
    }
    return kExitOk;
  }

  int fail(const std::string& what, int rc) {
    err_ << "orvel-cli: " << what << ": " << error_text(rc) << '\n';
    return kExitError;
  }

  // TSV output is written even when there are no rows, while a table is only drawn when there is
  // something to show.
  void write_rows(const std::vector<app::RQ>& rows, bool tsv) {
    if (tsv) {
      write_tsv(out_, rows);
    } else if (!rows.empty()) {
      write_table(out_, rows);
    }
  }

  int count() {
    uint32_t count = 0;
    if (int rc = passports_.table().records(&count); rc != kNoError) {
      return fail(passports_.message_name(), rc);
    }
    out_ << count << '\n';
    return kExitOk;
  }

  int search(const CliCommand& command) {
    // Any mode other than number or series searches by name.
    const app::SearchTab tab = command.mode == "number"   ? app::SearchTab::kNumber
                               : command.mode == "series" ? app::SearchTab::kSeries
                                                          : app::SearchTab::kName;
    app::SearchResult result =
        app::search_passports(passports_.table(), tab, platform::utf8_to_cp1251(command.text));
    // Rows are written before the error check, so rows gathered before a failure still reach the
    // output.
    write_rows(result.rows, command.tsv);
    if (result.error != kNoError) return fail(passports_.message_name(), result.error);
    if (result.not_found()) {
      err_ << platform::cp1251_to_utf8(app::kNotFoundMessage) << '\n';
      return kExitNotFound;
    }
    return kExitOk;
  }

  int show(const CliCommand& command) {
    app::PSP record;
    int rc = app::fetch_passport(passports_.table(), platform::utf8_to_cp1251(command.text),
                                 platform::utf8_to_cp1251(command.number), &record);
    // A missing record is reported without the file name and gives the not-found exit code rather
    // than an error.
    if (rc == kRecordNotFound) {
      err_ << "orvel-cli: " << error_text(rc) << '\n';
      return kExitNotFound;
    }
    if (rc != kNoError) return fail(passports_.message_name(), rc);
    app::RQ row;
    // The passport is copied byte for byte into a row of sizeof(RQ) bytes, so the shared row
    // writer can print it.
    std::memcpy(&row, &record, sizeof row);
    write_rows({row}, command.tsv);
    return kExitOk;
  }

  int browse(const CliCommand& command) {
    // Any mode other than number browses by name, starting from the converted from-key and passing
    // limit through unchanged.
    const app::BrowseOrder order =
        command.mode == "number" ? app::BrowseOrder::kByNumber : app::BrowseOrder::kByName;
    app::BrowseResult result = app::browse_passports(
        passports_.table(), order, platform::utf8_to_cp1251(command.from), command.limit);
    write_rows(result.rows, command.tsv);
    if (result.error != kNoError) return fail(passports_.message_name(), result.error);
    return kExitOk;
  }

  // The file of import and export, with the screen parts of the terminal.
  struct TextSide {
    TextSide(const std::string& file, std::ostream& err, bool terminal)
        : text_file(app::import_text_file(name)),
          chooser(file),
          progress(err, terminal),
          messages(err, file),
          ui{chooser, progress, cursor, messages} {}
    // name is declared before text_file because text_file is built from it, and members initialize
    // in declaration order. ui is built last, from the parts declared above it, and relies on the
    // same order.
    app::ImportFileName name;
    textfile::TextFile text_file;
    ArgumentChooser chooser;
    TerminalProgress progress;
    NoCursor cursor;
    StderrMessages messages;
    app::OperationUi ui;
  };

  bool name_fits(const std::string& file) {
    // The width is compared with the byte length of the UTF-8 argument, so a name one byte over
    // the width is refused before any file is opened.
    if (file.size() <= app::kImportFileNameWidth) return true;
    err_ << "orvel-cli: " << file << ": " << error_text(kInvalidFilename) << " (more than "
         << app::kImportFileNameWidth << " characters)\n";
    return false;
  }

  int report_failures(const app::WriteFailures& failures, app::Operation operation) {
    if (failures.count == 0) return kExitOk;
    err_ << "orvel-cli: " << platform::cp1251_to_utf8(app::failure_summary(failures, operation))
         << '\n';
    return kExitError;
  }

  int import(const std::string& file, size_t batch) {
    if (!name_fits(file)) return kExitError;
    TextSide side(file, err_, err_is_terminal_);
    app::ImportResult result =
        app::import_updates(passports_.table(), side.text_file, side.name, side.ui, {batch});
    // An open failure prints no counts and no message here.
    if (result.open_error != kNoError) return kExitError;
    // The counts are printed even when building the keys failed, before the exit code reflects
    // that failure.
    out_ << "records_read=" << result.records_read << '\n'
         << "added=" << result.added << '\n'
         << "changed=" << result.changed << '\n'
         << "skipped=" << result.skipped << '\n'
         << "passports=" << result.passports << '\n'
         << "progress_total=" << result.progress_total << '\n'
         << "file_size=" << result.file_size << '\n'
         << "failed=" << result.failures.count << '\n';
    if (result.keys_error != kNoError) return kExitError;  // shown by the import
    return report_failures(result.failures, app::Operation::kImport);
  }

  int export_to(const std::string& file) {
    if (!name_fits(file)) return kExitError;
    TextSide side(file, err_, err_is_terminal_);
    app::ExportResult result =
        app::export_passports(passports_.table(), side.text_file, side.name, side.ui);
    // As with import, an open failure ends the command without printing counts.
    if (result.open_error != kNoError) return kExitError;
    out_ << "exported=" << result.exported << '\n'
         << "failed=" << result.failures.count << '\n'
         << "passports=" << result.passports << '\n';
    return report_failures(result.failures, app::Operation::kExport);
  }

  std::ostream& out_;
  std::ostream& err_;
  const bool err_is_terminal_;
  // Opened in run and released after dispatch, so every handler sees an open table.
  app::PassportFile passports_;
};

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool err_is_terminal) {
  ParseResult parsed = parse_cli_args(args);
  if (!parsed.ok) {
    err << "orvel-cli: " << parsed.error << '\n' << kUsage;
    return kExitError;
  }
  const CliCommand& command = parsed.command;
  if (command.kind == CommandKind::kHelp) {
    out << kUsage;
    return kExitOk;
  }
  // Directories are entered in order, so a relative one is resolved from the one before it. The
  // first failure stops the run before the passport file is opened.
  for (const std::string& directory : command.directories) {
    std::error_code ec;
    std::filesystem::current_path(directory, ec);
    if (ec) {
      err << "orvel-cli: cannot change to " << directory << ": " << ec.message() << '\n';
      return kExitError;
    }
  }
  Session session(out, err, err_is_terminal);
  return session.run(command);
}

}  // namespace orvel::tools
