#!/usr/bin/env bash
# Idempotent: starts the Debian PostgreSQL 15 cluster and makes sure the test role (allowed to create
# the throwaway databases the tests use, and the suites' owner and workstation roles) and its database exist. Runs as root; test.sh calls it through sudo.
set -euo pipefail
PGVER=15; PGCLUSTER=${EK_PG_CLUSTER:-main}; PGPORT=${EK_PG_PORT:-5432}
DB_USER=${EK_PG_USER:-ek_test}; DB_PASS=${EK_PG_PASS:-ek_test_pw}; DB_NAME=${EK_PG_DB:-ek_test}
export DEBIAN_FRONTEND=noninteractive
if ! command -v pg_ctlcluster >/dev/null || [ ! -x /usr/lib/postgresql/$PGVER/bin/postgres ]; then
  apt-get install -y --no-install-recommends postgresql-$PGVER postgresql-client-$PGVER
fi
# cluster may be missing (e.g. package installed with create_main_cluster=false, or dropped)
if ! pg_lsclusters -h | awk -v v=$PGVER -v c=$PGCLUSTER '$1==v && $2==c {f=1} END{exit !f}'; then
  pg_createcluster $PGVER $PGCLUSTER --port=$PGPORT
fi
# start if not online (pg_ctlcluster start on a running cluster exits 2 -> avoid)
if ! pg_lsclusters -h | awk -v v=$PGVER -v c=$PGCLUSTER '$1==v && $2==c && $4 ~ /online/ {f=1} END{exit !f}'; then
  pg_ctlcluster $PGVER $PGCLUSTER start
fi
# wait until it accepts connections (max ~30 s)
for i in $(seq 1 60); do pg_isready -q -h 127.0.0.1 -p $PGPORT && break; sleep 0.5; done
pg_isready -h 127.0.0.1 -p $PGPORT
psql_su() { runuser -u postgres -- psql -p $PGPORT -X -v ON_ERROR_STOP=1 -q "$@"; }
psql_su -v u="$DB_USER" -v p="$DB_PASS" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'u', :'p')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'u') \gexec
SELECT format('ALTER ROLE %I LOGIN CREATEDB CREATEROLE PASSWORD %L', :'u', :'p') \gexec
-- The tests drop their databases WITH (FORCE) while a login they made may still be leaving one:
-- ending that login's session takes this right.
SELECT format('GRANT pg_signal_backend TO %I', :'u') \gexec
SQL
psql_su -v u="$DB_USER" -v d="$DB_NAME" <<'SQL'
SELECT format('CREATE DATABASE %I OWNER %I', :'d', :'u')
 WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'d') \gexec
SQL
PGPASSWORD="$DB_PASS" psql -X -h 127.0.0.1 -p $PGPORT -U "$DB_USER" -d "$DB_NAME" -tAc "select 'tcp-ok', version()" >&2
