#!/usr/bin/perl
# Writes the small MaxMind DB files the geolocation tests read:
#   tests/data/geoip/TestCity.mmdb  country, subdivisions and city data
#   tests/data/geoip/TestOrg.mmdb   organisation data
# The networks and answers are made up for the tests. Needs Debian's
# libmaxmind-db-writer-perl. Run from the repository root:
#   tools/make_geoip_test_dbs.pl
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my %types = (
    country      => 'map',
    continent    => 'map',
    code         => 'utf8_string',
    iso_code     => 'utf8_string',
    subdivisions => [ 'array', 'map' ],
    city         => 'map',
    names        => 'map',
    en           => 'utf8_string',
    de           => 'utf8_string',
    organization => 'utf8_string',
    geoname_id   => 'uint32',
);

sub new_tree {
    my ($type) = @_;
    return MaxMind::DB::Writer::Tree->new(
        ip_version            => 4,
        record_size           => 24,
        database_type         => $type,
        languages             => ['en'],
        description           => { en => 'Geolocation test data' },
        map_key_type_callback => sub { $types{ $_[0] } },
    );
}

sub city {
    my ($country, $subdivision, $city) = @_;
    my %record = ( country => { iso_code => $country, geoname_id => 1 } );
    $record{subdivisions} = [ { iso_code => $subdivision, names => { en => $subdivision } } ] if defined $subdivision;
    $record{city} = { names => { en => $city, de => "$city (de)" } } if defined $city;
    return \%record;
}

my $cities = new_tree('Norvale-Test-City');
$cities->insert_network('81.2.69.0/24',     city('GB', 'ENG', 'London'));
$cities->insert_network('216.160.83.0/24',  city('US', 'WA', 'Milton'));
$cities->insert_network('12.81.92.0/24',    city('US', undef, 'Houston'));
$cities->insert_network('89.160.20.0/24',   city('FR', 'IDF', 'Paris'));
$cities->insert_network('2.2.2.0/24',       city('DE', 'BY', 'München'));
$cities->insert_network('175.16.199.0/24',  city('CN', undef, 'Ä' x 100));
$cities->insert_network('67.43.156.0/24',   { continent => { code => 'AS' } });

my $orgs = new_tree('Norvale-Test-Org');
$orgs->insert_network('81.2.69.0/24',    { organization => 'Andrews & Arnold Ltd' });
$orgs->insert_network('216.160.83.0/24', { organization => 'Example Telecom' });
$orgs->insert_network('89.160.20.0/24',  { organization => 'Société Exemple' });

for my $job ([ $cities, 'tests/data/geoip/TestCity.mmdb' ], [ $orgs, 'tests/data/geoip/TestOrg.mmdb' ]) {
    open my $fh, '>:raw', $job->[1] or die "$job->[1]: $!";
    $job->[0]->write_tree($fh);
    close $fh or die "$job->[1]: $!";
}
