// qlt: inspect synthesizer music modules.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "tools/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"qlt: inspect synthesizer music modules (.qlt files)", "qlt"};
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string path;
  bool json = false;

  CLI::App* info = app.add_subcommand("info", "Show what a module holds and how long it plays");
  info->add_option("FILE", path, "the module")->required();
  info->add_flag("--json", json, "print JSON");

  CLI::App* events =
      app.add_subcommand("events", "List every sequencer step: number, tick, frame, message bytes");
  events->add_option("FILE", path, "the module")->required();
  events->add_flag("--json", json, "print JSON");

  const auto isCommand = [&app](const std::string& name) {
    return !app.get_subcommands([&name](const CLI::App* c) { return c->check_name(name); }).empty();
  };
  if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
    std::fprintf(stderr, "qlt: unknown command '%s'\n%s", argv[1], app.help().c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* failed = app.get_subcommands().empty() ? &app : app.get_subcommands().front();
    std::fprintf(stderr, "qlt: %s\n%s", e.what(),
                 failed == &app ? app.help().c_str() : failed->help("qlt").c_str());
    return 2;
  }

  if (info->parsed()) return qlt::tool::runInfo(path, json);
  if (events->parsed()) return qlt::tool::runEvents(path, json);
  return 2;
}
