#include "cloud/store/migrations.h"

#include "cloud/store/score_buckets.h"

#include <chrono>
#include <spdlog/spdlog.h>

namespace Tolvan::Cloud {

// Weeks archived before their moves were recorded are closed and done.
static void MarkArchivedWeeksClosed(SqlTransaction& tx) {
    tx.Execute("INSERT INTO leaderboard_closed_weeks (leaderboard_id, week_start, ordered, done, archived) "
               "SELECT leaderboard_id, week_start, 0, 1, COUNT(*) FROM leaderboard_archive "
               "GROUP BY leaderboard_id, week_start");
}

// Types are spelt so that both SQLite and PostgreSQL read them the same way: TEXT, BIGINT,
// DOUBLE PRECISION. Times are milliseconds since the epoch (UTC).
static Migration Version1() {
    return {1,
    {
        R"(CREATE TABLE players (
                  id TEXT PRIMARY KEY,
                  name TEXT,
                  google_id TEXT UNIQUE,
                  created_at BIGINT NOT NULL,
                  updated_at BIGINT NOT NULL))",
        // A device's session: the long-lived token the device keeps, stored only as a hash.
        R"(CREATE TABLE sessions (
                  id TEXT PRIMARY KEY,
                  token_hash TEXT NOT NULL UNIQUE,
                  player_id TEXT NOT NULL REFERENCES players (id),
                  created_at BIGINT NOT NULL,
                  last_used_at BIGINT NOT NULL,
                  revoked_at BIGINT))",
        "CREATE INDEX ix_sessions_player ON sessions (player_id)",
        // Short-lived access tokens issued from a session, stored only as hashes.
        R"(CREATE TABLE access_tokens (
                  token_hash TEXT PRIMARY KEY,
                  session_id TEXT NOT NULL REFERENCES sessions (id),
                  player_id TEXT NOT NULL REFERENCES players (id),
                  expires_at BIGINT NOT NULL))",
        "CREATE INDEX ix_access_tokens_session ON access_tokens (session_id, expires_at)",
        R"(CREATE TABLE save_items (
                  player_id TEXT NOT NULL REFERENCES players (id),
                  item_key TEXT NOT NULL,
                  item_value TEXT NOT NULL,
                  updated_at BIGINT NOT NULL,
                  PRIMARY KEY (player_id, item_key)))",
        // The running week's standings; week_start is the Monday 00:00 UTC the score belongs to.
        R"(CREATE TABLE leaderboard_scores (
                  leaderboard_id TEXT NOT NULL,
                  week_start BIGINT NOT NULL,
                  player_id TEXT NOT NULL REFERENCES players (id),
                  score DOUBLE PRECISION NOT NULL,
                  metadata TEXT NOT NULL,
                  updated_at BIGINT NOT NULL,
                  PRIMARY KEY (leaderboard_id, week_start, player_id)))",
        R"(CREATE INDEX ix_leaderboard_scores_rank
                  ON leaderboard_scores (leaderboard_id, week_start, score DESC, updated_at, player_id))",
        // Past weeks' final standings, frozen at the weekly reset.
        R"(CREATE TABLE leaderboard_archive (
                  leaderboard_id TEXT NOT NULL,
                  week_start BIGINT NOT NULL,
                  player_id TEXT NOT NULL,
                  player_name TEXT NOT NULL,
                  player_rank BIGINT NOT NULL,
                  score DOUBLE PRECISION NOT NULL,
                  tier_id TEXT NOT NULL,
                  metadata TEXT NOT NULL,
                  updated_at BIGINT NOT NULL,
                  PRIMARY KEY (leaderboard_id, week_start, player_id)))",
        "CREATE INDEX ix_leaderboard_archive_rank ON leaderboard_archive (leaderboard_id, week_start, player_rank)",
    }};
}

static Migration Version2() {
    return {2,
    {
        // The Google account a session was opened through (NULL: opened anonymously); unlinking
        // that account ends such sessions.
        "ALTER TABLE sessions ADD COLUMN google_subject TEXT",
        "CREATE INDEX ix_sessions_idle ON sessions (last_used_at)",
        "CREATE INDEX ix_access_tokens_expiry ON access_tokens (expires_at)",
        "CREATE INDEX ix_players_anonymous ON players (created_at) WHERE google_id IS NULL",
        "CREATE INDEX ix_leaderboard_scores_player ON leaderboard_scores (player_id)",
    }};
}

static Migration Version3() {
    return {3,
    {
        // How many of a week's entries lie in each score bucket: a rank is the entries of the
        // buckets above plus those ahead inside the entry's own bucket.
        R"(CREATE TABLE leaderboard_score_buckets (
                  leaderboard_id TEXT NOT NULL,
                  week_start BIGINT NOT NULL,
                  bucket BIGINT NOT NULL,
                  entries BIGINT NOT NULL,
                  PRIMARY KEY (leaderboard_id, week_start, bucket)))",
    },
    CountScoreBuckets};
}

static Migration Version4() {
    return {4,
    {
        // The development issuer's key pair, for instances sharing a store that no key file names.
        "CREATE TABLE dev_issuer_keys (id TEXT PRIMARY KEY, private_pem TEXT NOT NULL)",
        // The sweep asks whether a player has archived standings.
        "CREATE INDEX ix_leaderboard_archive_player ON leaderboard_archive (player_id)",
        // Where a late score belongs among a week's archived entries.
        R"(CREATE INDEX ix_leaderboard_archive_order
                  ON leaderboard_archive (leaderboard_id, week_start, score DESC, updated_at, player_id))",
        // A finished week on its way to the archive: created when its move starts (from then on a
        // score for the week is placed among the archived entries, not among the standing ones),
        // marked done when the last entry has moved. `ordered`: the week's archive was empty when
        // the move started, so entries move best first and take their ranks as they go, and the
        // last entry moved (score, updated_at, player_id) is kept; otherwise the moved entries
        // merge with the archived ones and the week is ranked again at the end.
        R"(CREATE TABLE leaderboard_closed_weeks (
                  leaderboard_id TEXT NOT NULL,
                  week_start BIGINT NOT NULL,
                  ordered BIGINT NOT NULL,
                  done BIGINT NOT NULL,
                  archived BIGINT NOT NULL,
                  last_score DOUBLE PRECISION,
                  last_updated_at BIGINT,
                  last_player_id TEXT,
                  PRIMARY KEY (leaderboard_id, week_start)))",
    },
    MarkArchivedWeeksClosed};
}

const std::vector<Migration>& SchemaMigrations() {
    static const std::vector<Migration> migrations = {Version1(), Version2(), Version3(), Version4()};
    return migrations;
}

static void EnsureMigrationTable(SqlTransaction& tx) {
    tx.Execute("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
}

int SchemaVersion(Store& store) {
    int version = 0;
    store.Run(Store::Mode::Exclusive, [&](SqlTransaction& tx) {
        EnsureMigrationTable(tx);
        auto rows = tx.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        version = int(rows.at(0).Int(0));
    });
    return version;
}

void ApplyMigrations(Store& store) {
    for (const Migration& m : SchemaMigrations()) {
        store.Run(Store::Mode::Exclusive, [&](SqlTransaction& tx) {
            EnsureMigrationTable(tx);
            auto rows = tx.Query("SELECT COUNT(*) FROM schema_migrations WHERE version = $1", {int64_t(m.version)});
            if (rows.at(0).Int(0) > 0) return;
            for (const std::string& sql : m.statements) tx.Execute(sql);
            if (m.fill) m.fill(tx);
            const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
            tx.Execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)", {int64_t(m.version), now});
            spdlog::info("Store schema migrated to version {}", m.version);
        });
    }
}

} // namespace Tolvan::Cloud
